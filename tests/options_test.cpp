// The table of options: the line each kind of option gets in both protocols, the values each
// protocol's way of writing them gives, and setting an option to the value in force.
#include <gtest/gtest.h>
#include <strings.h>

#include <string>

#include "frontend/frontend.h"
#include "support.h"

namespace {

// Covers the option table in three stages: the rows of engineOptions themselves, the text going
// out and coming in, and the effect of setting an option. optionLine turns a row and a value into
// one protocol's line, and readOptionValue turns a protocol's text into a value or a reason for
// refusal; both are tried on small rows made here. The last test drives setOption on a search
// thread and looks at the hash table and the style to see what changed. Its steps form a chain,
// each starting from the state the earlier ones left.
TEST(OptionTable, RowsAreWellFormed) {
    const std::unique_ptr<TestSearch> t = newSearchThread();
    for (int i = 0; i < engineOptionCount; ++i) {
        const EngineOption& o = engineOptions[i];
        SCOPED_TRACE(o.name);
        // Names are compared without regard to case because lookup ignores case too: "hash" finds
        // Hash further down. Two rows differing only in case could not be told apart.
        for (int j = 0; j < i; ++j) EXPECT_NE(strcasecmp(o.name, engineOptions[j].name), 0);
        EXPECT_NE(o.offers & OFFER_BOTH, 0);
        // This stops the test rather than just recording a failure, since read is called below and
        // a null one would crash.
        ASSERT_TRUE(o.read && o.write);
        if (o.type == OPTION_SPIN || o.type == OPTION_COMBO) {
            ASSERT_NE(o.words, nullptr);
        }
        if (o.type == OPTION_SPIN) {
            EXPECT_LE(o.min, o.max);
            const int64_t now = o.read(**t).number;
            EXPECT_TRUE(now >= o.min && now <= o.max) << now;
        }
    }
}

// Rows for the lines alone (the lines never read or write a setting).
const EngineOption FLAG = {"Flag", OPTION_CHECK, OFFER_BOTH, 0, 1, nullptr, nullptr, nullptr};
const EngineOption LINES = {"Lines", OPTION_SPIN, OFFER_BOTH, 1, 32, "a number", nullptr, nullptr};
// A combo's number is the position of its word, counted from 0: classic 0, tapered 1, network 2.
// The zero min and max set no bound here, as "NETWORK" is read as 2.
const EngineOption EVALUATION = {
    "Evaluation", OPTION_COMBO, OFFER_BOTH, 0, 0, "classic|tapered|network", nullptr, nullptr};
const EngineOption NAME = {"Name", OPTION_STRING, OFFER_BOTH, 0, 0, nullptr, nullptr, nullptr};
const EngineOption BOOK = {"Book File", OPTION_FILE, OFFER_BOTH, 0, 0, nullptr, nullptr, nullptr};
const EngineOption TABLES = {"Tables", OPTION_PATH, OFFER_BOTH, 0, 0, nullptr, nullptr, nullptr};
const EngineOption CLEAR = {"Clear Hash", OPTION_BUTTON, OFFER_BOTH, 0, 0,
                            nullptr,      nullptr,       nullptr};

TEST(OptionTable, LinesOfEachKindInBothProtocols) {
    const struct {
        const EngineOption& option;
        // The number carries the value of a check, spin or combo and the text that of a string,
        // file or path; a button's line shows neither.
        OptionValue value;
        const char* uci;
        const char* xboard;
    } cases[] = {
        {FLAG,
         {1, ""},
         "option name Flag type check default true",
         "feature option=\"Flag -check 1\""},
        {LINES,
         {3, ""},
         "option name Lines type spin default 3 min 1 max 32",
         "feature option=\"Lines -spin 3 1 32\""},
        {EVALUATION,
         {1, ""},
         "option name Evaluation type combo default tapered var classic var tapered var network",
         "feature option=\"Evaluation -combo classic /// *tapered /// network\""},
        {NAME,
         {0, ""},
         "option name Name type string default <empty>",
         "feature option=\"Name -string \""},
        {BOOK,
         {0, "/a b/c.bin"},
         "option name Book File type string default /a b/c.bin",
         "feature option=\"Book File -file /a b/c.bin\""},
        {TABLES,
         {0, "/tb"},
         "option name Tables type string default /tb",
         "feature option=\"Tables -path /tb\""},
        {CLEAR,
         {0, ""},
         "option name Clear Hash type button",
         "feature option=\"Clear Hash -button\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(optionLine(c.option, c.value, OFFER_UCI), c.uci);
        EXPECT_EQ(optionLine(c.option, c.value, OFFER_XBOARD), c.xboard);
    }
}

// UCI writes true and false and is refused a number out of range; xboard writes 0 and 1 and
// has its numbers held to the range.
TEST(OptionTable, ValuesAsEachProtocolWritesThem) {
    // Lies outside every number the cases expect, so it cannot be mistaken for a value read: even
    // "-5" for Lines in xboard comes back as 1.
    const int64_t REFUSED = -99;
    const struct {
        const EngineOption& option;
        int protocol;
        // Null stands for a command that gave no value, which a check refuses and a button
        // accepts.
        const char* text;
        int64_t number;  // REFUSED when the value is refused
        const char* value;
    } cases[] = {
        {FLAG, OFFER_UCI, "true", 1, ""},
        {FLAG, OFFER_UCI, "FALSE", 0, ""},
        {FLAG, OFFER_UCI, "1", REFUSED, ""},
        {FLAG, OFFER_UCI, nullptr, REFUSED, ""},
        {FLAG, OFFER_XBOARD, "1", 1, ""},
        {FLAG, OFFER_XBOARD, "0", 0, ""},
        {FLAG, OFFER_XBOARD, "true", REFUSED, ""},
        {LINES, OFFER_UCI, "32", 32, ""},
        {LINES, OFFER_UCI, "33", REFUSED, ""},
        {LINES, OFFER_UCI, "0", REFUSED, ""},
        {LINES, OFFER_UCI, "99999999999999999999999", REFUSED, ""},
        {LINES, OFFER_UCI, "3x", REFUSED, ""},
        {LINES, OFFER_UCI, "", REFUSED, ""},
        {LINES, OFFER_XBOARD, "99", 32, ""},
        {LINES, OFFER_XBOARD, "-5", 1, ""},
        {LINES, OFFER_XBOARD, "x", REFUSED, ""},
        {EVALUATION, OFFER_UCI, "NETWORK", 2, ""},
        {EVALUATION, OFFER_XBOARD, "classic", 0, ""},
        {EVALUATION, OFFER_UCI, "neural", REFUSED, ""},
        {NAME, OFFER_UCI, "<empty>", 0, ""},
        {NAME, OFFER_XBOARD, "<empty>", 0, "<empty>"},
        {BOOK, OFFER_UCI, "/a b/c.bin", 0, "/a b/c.bin"},
        {CLEAR, OFFER_UCI, nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option.name) + (c.protocol == OFFER_UCI ? " UCI " : " xboard ") +
                     (c.text ? c.text : "(none)"));
        OptionValue value;
        std::string why;
        const bool read = readOptionValue(c.option, c.protocol, c.text, value, why);
        EXPECT_EQ(read, c.number != REFUSED) << why;
        if (!read) {
            // rfind limited to position 0 can match only at the start, so a result of 0 means the
            // reason opens with the option's name.
            EXPECT_EQ(why.rfind(std::string(c.option.name) + " takes ", 0), 0u) << why;
            continue;
        }
        EXPECT_EQ(value.number, c.number);
        EXPECT_EQ(value.text, c.value);
    }
    OptionValue value;
    std::string why;
    readOptionValue(LINES, OFFER_UCI, "33", value, why);
    EXPECT_EQ(why, "Lines takes a number from 1 to 32, not 33");
    readOptionValue(EVALUATION, OFFER_UCI, "neural", value, why);
    EXPECT_EQ(why, "Evaluation takes one of classic, tapered, network, not neural");
}

// Whether the position on t's board has an entry in the table.
bool stored(SearchThread& t) {
    HashEntry entry;
    // Slot 0 is a hit as well, so a miss is told by a negative result and not by zero.
    return findSlot(bucketOf(t.shared.hashTable, t.pos.hashKey), t.pos.hashKey, entry) >= 0;
}

// Hash at the size in force keeps the table, Classic at the value in force keeps the style,
// and Classic cleared gives back the style it set aside, a --style field included; a
// button acts each time.
TEST(OptionTable, TheValueInForceChangesNothing) {
    const std::unique_ptr<TestSearch> search = newSearchThread();
    SearchThread& t = **search;
    std::string why;
    // The entry serves as a marker: it is still found as long as the table has been neither
    // resized nor cleared.
    storeHash(t, 0, 17, 5, HASH_EXACT, 0);
    EXPECT_EQ(setOption(t, OFFER_UCI, "Hash", "4", why), OPTION_SET);
    EXPECT_TRUE(stored(t));
    EXPECT_EQ(setOption(t, OFFER_UCI, "hash", "8", why), OPTION_SET);
    EXPECT_FALSE(stored(t));
    EXPECT_EQ(findOption("Hash", OFFER_UCI)->read(t).number, 8);
    // The change of size dropped the marker. Without a new one, the check after Clear Hash would
    // pass even if the button did nothing.
    storeHash(t, 0, 17, 5, HASH_EXACT, 0);
    EXPECT_EQ(setOption(t, OFFER_XBOARD, "Clear Hash", nullptr, why), OPTION_SET);
    EXPECT_FALSE(stored(t));

    // Marks the style with a field value that can be recognised later, when Classic is switched
    // off again.
    ASSERT_TRUE(setStyleField(t.shared.style, "lmrDepth", 0));
    EXPECT_EQ(setOption(t, OFFER_UCI, "Classic", "false", why), OPTION_SET);
    EXPECT_EQ(t.shared.style.lmrDepth, 0);
    EXPECT_EQ(setOption(t, OFFER_UCI, "Classic", "true", why), OPTION_SET);
    EXPECT_TRUE(isClassic(t.shared.style));
    // Setting Classic a second time must not set the style aside again: that would replace the
    // marked style with the classic one, and the "0" below would then bring back the wrong style.
    EXPECT_EQ(setOption(t, OFFER_XBOARD, "Classic", "1", why), OPTION_SET);
    EXPECT_TRUE(isClassic(t.shared.style));
    EXPECT_EQ(setOption(t, OFFER_XBOARD, "Classic", "0", why), OPTION_SET);
    EXPECT_FALSE(isClassic(t.shared.style));
    EXPECT_EQ(t.shared.style.lmrDepth, 0);

    // An option the protocol does not offer is unknown, whatever its value, while a known one with
    // a bad value is refused.
    EXPECT_EQ(setOption(t, OFFER_XBOARD, "Hash", "4", why), OPTION_UNKNOWN);
    EXPECT_EQ(setOption(t, OFFER_UCI, "MultiPV", "40", why), OPTION_REFUSED);
}

}  // namespace
