// The "/Auto" scan of the program's parameters.
#include "shell/AutoSwitch.h"
#include "platform/Cp932.h"

#include <gtest/gtest.h>

namespace {

TEST(AutoSwitch, FirstFiveCharactersWithAsciiFolding)
{
    const std::pair<const char*, bool> cases[] = {
        {"/Auto", true}, {"/auto", true},  {"/AUTO", true},   {"/Autorun", true}, {"/Aut", false},
        {"Auto", false}, {"-Auto", false}, {"x/Auto", false}, {"", false},        {"/AUTÖ", false},
    };
    for (auto [p, expected] : cases)
        EXPECT_EQ(isAutoSwitch(Cp932::fromUnicode(QString::fromUtf8(p))), expected) << p;
    EXPECT_TRUE(hasAutoSwitch({"x", "/auto", "/Aut"}));
    EXPECT_FALSE(hasAutoSwitch({}));
    EXPECT_FALSE(hasAutoSwitch({"/Aut", "Auto"}));
}

} // namespace
