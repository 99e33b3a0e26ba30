// Merging cookie texts.
#include <gtest/gtest.h>

#include "web/cookie_text.h"

namespace korvalo {
namespace {

// An item without '=' is its whole trimmed self; a leading '=' gives an empty name.
TEST(CookieName, BeforeTheFirstEqualsSignTrimmed) {
    EXPECT_EQ(cookieName("a=1"), "a");
    EXPECT_EQ(cookieName(" a =1=2"), "a");
    EXPECT_EQ(cookieName("flag"), "flag");
    EXPECT_EQ(cookieName("=v"), "");
    EXPECT_EQ(cookieName(""), "");
}

// mergeCookieLists puts the new items first, then old items whose names are not among them, joined
// by "; " with no trailing separator. Items valued "deleted" leave both lists. For example, "a=1;
// b=2; c=deleted" plus "b=5;d=4" gives "b=5; d=4; a=1".
TEST(CookieMerge, Cases) {
    struct Case {
        const char* name;
        Text oldCookies, newCookies, expected;
    };
    const Case cases[] = {
        {"example", "a=1; b=2; c=deleted", "b=5;d=4", "b=5; d=4; a=1"},
        {"both empty", "", "", ""},
        {"old only", "a=1; b=2", "", "a=1; b=2"},
        {"new only", "", "x=1;y=2", "x=1; y=2"},
        {"empty entry survives", "a=1;;b=2", "", "a=1; ; b=2"},
        {"deleted in old", "x=deleted; a=1", "", "a=1"},
        {"deleted in new drops the old value too", "x=1; a=1", "x=deleted", "a=1"},
        {"value ending in equals survives", "a=", "b=x=", "b=x=; a="},
        {"first of two old items wins", "a=1; a=2", "", "a=1"},
        {"new items win over old", "a=1", "a=2", "a=2"},
        {"identical new repeats collapse", "", "a=1;a=1;b=2", "a=1; b=2"},
        {"same name new repeats both kept", "", "a=1;a=2", "a=1; a=2"},
        {"spaces removed", "a = 1 ; b=2", " c = 3 ", "c=3; a=1; b=2"},
        {"trailing separator", "a=1;", "b=2;", "b=2; a=1"},
        {"item without equals", "flag; a=1", "flag", "flag; a=1"},
        {"exact names: sid is not id", "sid=1; id=2", "id=3", "id=3; sid=1"},
        {"exact names: name inside a value", "x=id; id=2", "id=3", "id=3; x=id"},
        {"exact names: case differs", "ID=1", "id=2", "id=2; ID=1"},
        {"deleted needs the equals sign", "a=1; xdeleted", "", "a=1; xdeleted"},
    };
    // The stored text is rewritten to the same result that is returned.
    for (const Case& c : cases) {
        Text stored = c.oldCookies;
        EXPECT_EQ(mergeCookieLists(stored, c.newCookies), c.expected) << c.name;
        EXPECT_EQ(stored, c.expected) << c.name;
    }
}

// 20000 old keys, with every even key renewed. The renewed keys lead in their order, odd keys keep
// their old values, and "k0=old" must be gone.
TEST(CookieMerge, ManyCookiesStayLinear) {
    Text oldCookies, newCookies;
    for (int i = 0; i < 20000; ++i) {
        oldCookies += "k" + std::to_string(i) + "=old; ";
        if (i % 2 == 0) newCookies += "k" + std::to_string(i) + "=new;";
    }
    const Text merged = mergeCookieLists(oldCookies, newCookies);
    EXPECT_NE(merged.find("k0=new; k2=new"), Text::npos);
    EXPECT_NE(merged.find("k19999=old"), Text::npos);
    EXPECT_EQ(merged.find("k0=old"), Text::npos);
}

}  // namespace
}  // namespace korvalo
