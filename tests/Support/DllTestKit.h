// Native-call tests: a program area holding a copy of the test library (DllTestLibrary.c) as
// "vt.so", an empty native-call table before and after, and the library's checksum rule.
#pragma once
#include "Support/FileTestRoot.h"
#include "Support/Support_DLL.h"

#include <cstring>
#include <string>

class DllTest : public FileTestRoot
{
  protected:
    void SetUp() override
    {
        FileTestRoot::SetUp();
        DllTable_Resize(0);
        DLL_SetSymbolLookup(nullptr);
        WriteText(prog + "/vt.so", ReadText(VANTOR_DLL_TEST_LIBRARY));
    }
    void TearDown() override
    {
        DLL_SetSymbolLookup(nullptr);
        DllTable_Resize(0);
        FileTestRoot::TearDown();
    }

    // What the library answers: argument i adds (i + 1) times its value, a text its byte sum.
    static double Checksum(const std::vector<Value>& args)
    {
        double sum = 0;
        for (size_t i = 0; i < args.size(); ++i)
        {
            double v = 0;
            if (args[i].Kind() == VALUE_STRING)
                for (const char* p = args[i].str; *p; ++p)
                    v += static_cast<unsigned char>(*p);
            else
                v = args[i].real;
            sum += double(i + 1) * v;
        }
        return sum;
    }
    static std::string Printed(double checksum)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", checksum);
        return text;
    }
};
