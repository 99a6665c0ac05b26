// Event names: key, mouse, other and async tables and the long and short descriptions.
#include "Object/Object_EventNames.h"

#include <gtest/gtest.h>
#include <string>

// Letter and digit keys use their character codes, as 65 for A and 48 for 0. The values 200 and -1
// check that a code without a name gives a placeholder, while 0 has a text of its own.
TEST(EventNames, KeyNames)
{
    struct Case
    {
        int key;
        const char* name;
    } cases[] = {{65, "A-key"}, {48, "0-key"}, {90, "Z-key"}, {98, "Keypad-2"}, {115, "F4"}, {112, "F1"},
                 {123, "F12"}, {200, "<unknown>"}, {0, "<no key>"}, {13, "<Enter>"}, {111, "Keypad /"},
                 {-1, "<unknown>"}};
    for (const Case& c : cases) EXPECT_STREQ(Event_KeyName(c.key), c.name) << c.key;
}

// Names with a number in them are worked out from the subtype: other event 25 is User Defined 15,
// since that group starts at 10. The subtypes 12 and 64 fall in gaps and give the placeholder.
TEST(EventNames, SubtypeNames)
{
    EXPECT_STREQ(Event_MouseName(12), "<unknown>");
    EXPECT_STREQ(Event_MouseName(28), "Joystick 1 Button 8");
    EXPECT_STREQ(Event_MouseName(36), "Joystick 2 Button 1");
    EXPECT_STREQ(Event_MouseName(61), "Mouse Wheel Down");
    EXPECT_STREQ(Event_OtherName(64), "<unknown>");
    EXPECT_STREQ(Event_OtherName(25), "User Defined 15");
    EXPECT_STREQ(Event_OtherName(47), "Outside View 7");
    EXPECT_STREQ(Event_OtherName(58), "Animation Update");
    EXPECT_STREQ(Event_AsyncName(64), "<unknown>");
    EXPECT_STREQ(Event_AsyncName(72), "Save-Load");
}

// The leading space and the bare number in the step names are part of the expected text. For
// steps, 1 is begin, 0 is normal and 2 is end. Type 7 covers two groups: number 10 reads as an
// Other event, 62 as an Async event. No game is loaded, so the collision name finds no object 7
// and shows the undefined text.
TEST(EventNames, LongAndShortNames)
{
    struct Case
    {
        int type, number;
        const char* longName;
        const char* shortName;
    } cases[] = {
        {0, 0, "Create Event", "Create"},
        {1, 0, "Destroy Event", "Destroy"},
        {2, 3, "Alarm Event for alarm 3", "Alarm 3"},
        {3, 1, " Step Event1", "BeginStep"},
        {3, 0, " Step Event0", "Step"},
        {3, 2, " Step Event2", "EndStep"},
        {5, 37, "Keyboard Event for <Left> Key", "<Left>"},
        {6, 4, "Mouse Event for Left Pressed", "Left Pressed"},
        {7, 10, "Other Event: User Defined 0", "User Defined 0"},
        {7, 62, "Async Event: HTTP", "HTTP"},
        {8, 0, "Draw Event", "Draw"},
        {9, 65, "Key Press Event for A-key Key", "press A-key"},
        {10, 32, "Key Release Event for <Space> Key", "release <Space>"},
        {11, 0, "<Unknown Event>", "<Unknown Event>"},
        {-1, 0, "<Unknown Event>", "<Unknown Event>"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(Event_GetLongName(c.type, c.number), c.longName) << c.type << "/" << c.number;
        EXPECT_STREQ(Event_GetShortName(c.type, c.number), c.shortName) << c.type << "/" << c.number;
    }
    // The collision description names the other object.
    EXPECT_NE(std::string(Event_GetLongName(4, 7)).find("<undefined>"), std::string::npos);
}
