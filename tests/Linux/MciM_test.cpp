// The in-process media control interface: which commands it knows, what it answers without an
// MP3 player or a CD drive, and that a failed command leaves the answer alone.
#include "Linux/Platform_Mci.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

TEST(Mci, AnswersEveryCommandFormWithItsCode)
{
    std::string existing = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/mci-test.mp3";
    std::FILE* f = std::fopen(existing.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct Case
    {
        std::string command;
        int32_t code;
    };
    const Case cases[] = {
        {"open \"" + existing + "\" type mpegvideo alias MediaFile1", MCI_ERR_NO_PLAYER},
        {"open \"/no/such/file.mp3\" type mpegvideo alias MediaFile1", MCI_ERR_FILE_NOT_FOUND},
        {"open \"\" type mpegvideo alias MediaFile1", MCI_ERR_FILE_NOT_FOUND},
        {"open \"a b.mp3\" type waveaudio alias X", MCI_ERR_UNRECOGNISED},
        {"open \"unclosed type mpegvideo alias X", MCI_ERR_UNRECOGNISED},
        {"status MediaFile0 mode", MCI_ERR_UNKNOWN_ALIAS},
        {"setaudio MediaFile3 volume to 500", MCI_ERR_UNKNOWN_ALIAS},
        {"setaudio MediaFile3 volume to loud", MCI_ERR_UNRECOGNISED},
        {"play MediaFile2 repeat", MCI_ERR_UNKNOWN_ALIAS},
        {"open cdaudio", MCI_ERR_NO_DRIVE},
        {"status cdaudio media present", MCI_ERR_NO_DRIVE},
        {"status cdaudio length track 3", MCI_ERR_NO_DRIVE},
        {"play cdaudio from 2 to 4", MCI_ERR_NO_DRIVE},
        {"seek cdaudio to 4:1:35", MCI_ERR_NO_DRIVE},
        {"seek cdaudio to 4;rm -rf", MCI_ERR_UNRECOGNISED},
        {"delete MediaFile1", MCI_ERR_UNRECOGNISED},
        {"", MCI_ERR_UNRECOGNISED},
        {"play", MCI_ERR_UNRECOGNISED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        char answer[32] = "untouched";
        EXPECT_EQ(Mci_SendString(c.command.c_str(), answer, sizeof answer), c.code);
        EXPECT_STREQ(answer, "untouched");
        char text[256];
        EXPECT_TRUE(Mci_GetErrorString(c.code, text, sizeof text));
        EXPECT_GT(std::string(text).size(), 0u);
    }
    EXPECT_EQ(Mci_SendString(nullptr, nullptr, 0), MCI_ERR_UNRECOGNISED);
    char text[8];
    EXPECT_FALSE(Mci_GetErrorString(999, text, sizeof text));
    std::remove(existing.c_str());
}

TEST(Mci, AScriptedDriveAnswersOnlyRecognisedCdCommands)
{
    std::vector<std::string> heard;
    Mci_SetCdDrive([&](const char* command, char* answer, int32_t size) {
        heard.push_back(command);
        std::snprintf(answer, size_t(size), "%s", "true");
        return 0;
    });
    char answer[21] = "";
    EXPECT_EQ(Mci_SendString("status cdaudio media present", answer, 20), 0);
    EXPECT_STREQ(answer, "true");
    EXPECT_EQ(Mci_SendString("status cdaudio media absent", answer, 20), MCI_ERR_UNRECOGNISED);
    Mci_SetCdDrive(nullptr);
    EXPECT_EQ(Mci_SendString("open cdaudio", answer, 20), MCI_ERR_NO_DRIVE);
    EXPECT_EQ(heard, std::vector<std::string>{"status cdaudio media present"});
}
