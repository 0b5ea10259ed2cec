/*
 * Checks the links that invite to a room, from building through parsing to the round trip.
 * Building puts a code and optional address, port and name behind either the app base or the web
 * base. Parsing takes such a link or a bare code. In both directions only the code can make the
 * call fail for its content, while an unusable query item is dropped on its own. Table rows hold
 * an input and the expected result, with nullopt for a refusal or an absent item.
 */
#include "eco/eco_room_join_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace quillon::EcoRoom {

// GoogleTest finds this by argument-dependent lookup when an expectation fails, so it has to stand
// in the namespace of JoinLink and not in the unnamed one below. Absent items print as "-".
void PrintTo(const JoinLink& link, std::ostream* out)
{
    *out << link.code << " ip " << link.ip.value_or("-") << " p " << (link.port ? std::to_string(*link.port) : "-")
         << " n " << link.name.value_or("-");
}

namespace {

const std::string kApp(JoinLink::kAppBase);

std::string web()
{
    return JoinLink::webBase();
}

// The same web link with one more leading host label.
std::string wwwWeb()
{
    return "https://www." + web().substr(std::string("https://").size());
}

TEST(EcoRoomJoinLink, WebBaseIsHttpsWithTheRoomPath)
{
    EXPECT_TRUE(web().starts_with("https://"));
    EXPECT_TRUE(web().ends_with("/get/r/"));
    // Longer than the same text with an empty host, so there is a host name between the scheme and
    // the path.
    EXPECT_GT(web().size(), std::string("https:///get/r/").size());
}

TEST(EcoRoomJoinLink, BuildWritesThePresentItemsInOrder)
{
    struct Case {
        std::string code;
        std::optional<std::string> ip;
        std::optional<int> port;
        std::optional<std::string> name;
        std::optional<std::string> link; // behind the app base
    };
    // Only a code that is not in its normal form refuses the link; a bad address or a port outside
    // 1 to 65535 is left out. A blank name gives no item at all, but a name that cleaning empties
    // still leaves "n=". Cleaning "  Ann, Bob | Cy  " trims it and removes the comma and the bar,
    // so two spaces meet before "Cy" and become "++".
    const Case cases[] = {
        { "ABC102", "192.168.1.20", 8765, "Ann's Room", "ABC102?ip=192.168.1.20&p=8765&n=Ann%27s+Room" },
        { "abc102", std::nullopt, std::nullopt, std::nullopt, std::nullopt }, // not normalised
        { "ABC-102", "10.0.0.2", 8765, "Ann", std::nullopt },
        { "ABC102", std::nullopt, std::nullopt, std::nullopt, "ABC102" },
        { "ABC102", "1.2.3", 0, std::nullopt, "ABC102" },
        { "ABC102", "0.0.0.0", 65536, std::nullopt, "ABC102?ip=0.0.0.0" },
        { "ABC102", std::nullopt, 65535, std::nullopt, "ABC102?p=65535" },
        { "ABC102", std::nullopt, -1, "  ", "ABC102" },
        { "ABC102", std::nullopt, std::nullopt, " \t\u00A0", "ABC102" }, // blank in every way
        { "ABC102", std::nullopt, std::nullopt, "|||", "ABC102?n=" },    // cleaned to nothing
        { "ABC102", std::nullopt, std::nullopt, "Zo\u00EB", "ABC102?n=Zo%C3%AB" },
        { "ABC102", std::nullopt, std::nullopt, "a*b.c-d_e f", "ABC102?n=a*b.c-d_e+f" },
        { "ABC102", std::nullopt, std::nullopt, "x~y/z?&=%+", "ABC102?n=x%7Ey%2Fz%3F%26%3D%25%2B" },
        { "ABC102", std::nullopt, std::nullopt, "  Ann, Bob | Cy  ", "ABC102?n=Ann+Bob++Cy" },
        { "ABC102", std::nullopt, std::nullopt, std::string(30, 'n'), "ABC102?n=" + std::string(24, 'n') },
    };
    for (const Case& c : cases) {
        // The views point into c, which outlives both build() calls.
        const std::optional<std::string_view> ip = c.ip ? std::optional<std::string_view>(*c.ip) : std::nullopt;
        const std::optional<std::string_view> name = c.name ? std::optional<std::string_view>(*c.name) : std::nullopt;
        const auto app = JoinLink::build(c.code, ip, c.port, name, true);
        EXPECT_EQ(app, c.link ? std::optional(kApp + *c.link) : std::nullopt) << c.code << " " << c.name.value_or("");
        // The last argument picks only the base; what follows it is the same for both.
        EXPECT_EQ(JoinLink::build(c.code, ip, c.port, name, false),
                  c.link ? std::optional(web() + *c.link) : std::nullopt);
    }
}

TEST(EcoRoomJoinLink, ParseReadsLinksAndBareCodes)
{
    struct Case {
        std::string text;
        std::optional<JoinLink> link;
    };
    const JoinLink full { "ABC102", "10.0.0.2", 8765, "Ann B" };
    // Codes are normalised here, unlike in build(): "abc-1o2" loses its dash, goes to upper case
    // and has its letter o read as 0. Slashes after the code are dropped in a link but refused
    // behind a bare code. Scheme and host match in any case.
    const Case cases[] = {
        { "abc-1o2", JoinLink { "ABC102", {}, {}, {} } },
        { "  abc 102\n", JoinLink { "ABC102", {}, {}, {} } },
        { "ABC102/", std::nullopt }, // a bare code may hold no "/"
        { "x:ABC102", std::nullopt },
        { "ABC102?ip=10.0.0.2", std::nullopt }, // a bare code takes no query
        { "ABC102#frag", JoinLink { "ABC102", {}, {}, {} } },
        { "tessaline://join/ABC102///", JoinLink { "ABC102", {}, {}, {} } },
        { "TESSALINE://JOIN/abc102?ip=10.0.0.2&p=8765&n=Ann+B", full },
        { kApp + "ABC102?ip=10.0.0.2&p=8765&n=Ann%20B#x", full },
        { web() + "ABC102?ip=10.0.0.2&p=8765&n=Ann+B", full },
        { wwwWeb() + "ABC102?ip=10.0.0.2&p=8765&n=Ann+B", full },
        { "https://other.example/get/r/ABC102", std::nullopt },
        { kApp + "ABC/102", std::nullopt },
        { kApp + "ABC1022", std::nullopt },
        { kApp, std::nullopt },
        { kApp + "ABC102?", JoinLink { "ABC102", {}, {}, {} } },
        { "", std::nullopt },
        { " \n\t", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinLink::parse(c.text), c.link) << c.text;
}

TEST(EcoRoomJoinLink, QueryItemsAreTakenOrSkippedOneByOne)
{
    struct Case {
        std::string query;
        std::optional<std::string> ip;
        std::optional<uint16_t> port;
        std::optional<std::string> name;
    };
    // For a repeated key the last usable value wins, so "p=80&p=90" gives 90 and "p=80&p=x" stays
    // at 80. A name differs in one way: one that decodes properly but ends up empty clears the
    // earlier one. Values are unescaped before they are checked, so "%2B80" is read as "+80" and
    // accepted, while "+80" becomes " 80" and is not. Keys are case-sensitive.
    const Case cases[] = {
        { "p=0", {}, {}, {} },
        { "p=70000", {}, {}, {} },
        { "p=abc", {}, {}, {} },
        { "p=", {}, {}, {} },
        { "p=+80", {}, {}, {} },  // "+" is a space
        { "p=%2B80", {}, 80, {} },
        { "p=-80", {}, {}, {} },
        { "p=65535", {}, 65535, {} },
        { "p=99999999999999999999999", {}, {}, {} },
        { "p=80&p=90", {}, 90, {} },
        { "p=80&p=x", {}, 80, {} },
        { "ip=10.0.0.2&ip=300.1.1.1", "10.0.0.2", {}, {} },
        { "ip=10.0.0.2&ip=10.0.0.3", "10.0.0.3", {}, {} },
        { "ip=10%2E0.0.2", "10.0.0.2", {}, {} },
        { "IP=10.0.0.2", {}, {}, {} },
        { "ip=10.0.0.2#frag", "10.0.0.2", {}, {} },
        { "n=Ann&n=", {}, {}, {} },
        { "n=Ann&n=%ZZ", {}, {}, "Ann" },  // broken escape: skipped
        { "n=Ann&n=%E2%82", {}, {}, "Ann" }, // not UTF-8: skipped
        { "n=Ann&n=%7C%2C", {}, {}, {} },    // cleaned to nothing: cleared
        { "n=Zo%C3%AB", {}, {}, "Zo\u00EB" },
        { "n=a%2Bb+c", {}, {}, "a+b c" },
        { "n", {}, {}, {} },
        { "&&x=1&=&ip=10.0.0.2&", "10.0.0.2", {}, {} },
        { "n=" + std::string(30, 'n'), {}, {}, std::string(24, 'n') },
    };
    for (const Case& c : cases) {
        const auto link = JoinLink::parse(JoinLink::kAppBase.data() + std::string("ABC102?") + c.query);
        // However broken the query, the link itself must still parse. The assertion also guards
        // the dereference below.
        ASSERT_TRUE(link) << c.query;
        EXPECT_EQ(*link, (JoinLink { "ABC102", c.ip, c.port, c.name })) << c.query;
    }
}

TEST(EcoRoomJoinLink, TextIsLimitedTo400Characters)
{
    // The unknown item x is ignored by the parser, so its value can pad the text to any length.
    const std::string link = kApp + "ABC102?ip=10.0.0.2&x=";
    const std::string exact = link + std::string(400 - link.size(), 'y');
    EXPECT_EQ(JoinLink::parse(exact), (JoinLink { "ABC102", "10.0.0.2", {}, {} }));
    EXPECT_FALSE(JoinLink::parse(exact + "y"));
    EXPECT_TRUE(JoinLink::parse("  " + exact + "\n")); // counted after trimming

    // Characters, not bytes: 390 two-byte letters still count as 390.
    const std::string wide = link + std::string(10, 'y');
    std::string accents;
    // One letter for each character still free, so the text has 400 characters but more than 400
    // bytes.
    for (size_t i = wide.size(); i < 400; ++i)
        accents += "\u00E9";
    EXPECT_TRUE(JoinLink::parse(wide + accents));
}

TEST(EcoRoomJoinLink, BuiltLinksReadBack)
{
    for (bool app : { true, false }) {
        // The "&" would end the name item if it were not escaped. The outer spaces are trimmed
        // when building, so they are missing from the expected name.
        const auto text = JoinLink::build("ABC102", "192.168.1.20", 8765, " Zo\u00EB & \"Friends\" ", app);
        ASSERT_TRUE(text);
        EXPECT_EQ(JoinLink::parse(*text), (JoinLink { "ABC102", "192.168.1.20", 8765, "Zo\u00EB & \"Friends\"" }));
    }
}

} // namespace
} // namespace quillon::EcoRoom
