// The macro editor's working copies: which macro is being edited, that its
// events and repeat count stay with it, and what adding, deleting,
// importing and committing do to the list.

#include "macros/macrobook.h"
#include "model/builders.h"

#include <gtest/gtest.h>

using namespace tesmarin;
using macros::MacroBook;
using model::MacroRecord;
using testsupport::makeMacro;
using testsupport::numberedEvents;

namespace {

std::vector<std::u16string> names(const MacroBook& book)
{
    std::vector<std::u16string> n;
    for (const MacroRecord& m : book.macros())
        n.push_back(m.name());
    return n;
}

MacroBook bookOf(std::vector<MacroRecord> macros)
{
    MacroBook book;
    book.load(std::move(macros));
    return book;
}

TEST(MacroBook, TheEditedEventsAndRepeatCountStayWithTheirMacro)
{
    MacroRecord fresh = makeMacro(2, u"two", numberedEvents(2));
    fresh.isNew = 1;
    MacroBook book = bookOf({makeMacro(1, u"one", numberedEvents(3)), fresh});
    EXPECT_EQ(book.current(), std::nullopt);
    EXPECT_EQ(book.currentMacroId(), 0);
    EXPECT_EQ(book.macros()[1].isNew, 0) << "what the image holds is applied";

    book.setCurrent(0, 1);
    ASSERT_EQ(book.events().events().size(), 3u);
    book.events().select(0);
    ASSERT_TRUE(book.events().removeSelected());
    book.setCurrent(1, 7); // the count typed for "one"
    EXPECT_EQ(book.currentMacroId(), 2);
    EXPECT_EQ(book.events().events().size(), 2u);
    EXPECT_EQ(book.macros()[0].eventCount, 2);
    EXPECT_EQ(book.macros()[0].repeatCount, 7);

    // An index past the list: none is current, and nothing is lost.
    book.setCurrent(5, 3);
    EXPECT_EQ(book.current(), std::nullopt);
    EXPECT_TRUE(book.events().events().empty());
    EXPECT_EQ(book.macros()[1].repeatCount, 3);
}

TEST(MacroBook, TheMacroAnOpeningShows)
{
    const MacroBook book = bookOf({makeMacro(4, u"a"), makeMacro(9, u"b")});
    EXPECT_EQ(book.indexOfPlayed(9), 1u);
    // Plays none yet, or one that is gone: the first.
    EXPECT_EQ(book.indexOfPlayed(0), 0u);
    EXPECT_EQ(book.indexOfPlayed(5), 0u);
    EXPECT_EQ(MacroBook().indexOfPlayed(4), std::nullopt);
}

TEST(MacroBook, AddRenameAndRemove)
{
    MacroBook book = bookOf({makeMacro(1, u"one", numberedEvents(3)), makeMacro(3, u"three")});
    book.setCurrent(0, 1);
    book.events().clear();
    // New macros take the smallest free id, become current and keep the
    // events of the one edited before.
    EXPECT_EQ(book.add(u"new", 99, 1), 2u);
    EXPECT_EQ(book.macros()[0].eventCount, 0);
    EXPECT_EQ(book.currentMacroId(), 2);
    EXPECT_EQ(book.currentMacro()->isNew, 1);
    EXPECT_EQ(book.add(u"first", 0, 1), 0u);
    EXPECT_EQ(book.currentMacroId(), 4);
    EXPECT_EQ(names(book), (std::vector<std::u16string>{u"first", u"one", u"three", u"new"}));
    EXPECT_TRUE(book.renameCurrent(u"renamed"));
    EXPECT_EQ(book.macros()[0].name(), u"renamed");

    // The one before the removed one becomes current; the first after the first.
    book.setCurrent(2, 1);
    EXPECT_EQ(book.removeCurrent(), 2u);
    EXPECT_EQ(book.current(), 1u);
    book.setCurrent(0, 1);
    EXPECT_EQ(book.removeCurrent(), 0u);
    EXPECT_EQ(book.current(), 0u);
    EXPECT_EQ(names(book), (std::vector<std::u16string>{u"one", u"new"}));
    book.removeCurrent();
    book.removeCurrent();
    EXPECT_TRUE(book.empty());
    EXPECT_EQ(book.current(), std::nullopt);
    EXPECT_EQ(book.removeCurrent(), std::nullopt);
    EXPECT_FALSE(book.renameCurrent(u"x"));
}

TEST(MacroBook, AFullListTakesNoMore)
{
    std::vector<MacroRecord> many;
    for (std::uint16_t id = 1; id <= 101; ++id)
        many.push_back(makeMacro(id, u"m"));
    MacroBook book = bookOf(many);
    EXPECT_EQ(book.macros().size(), model::kMaxMacroCount);
    EXPECT_FALSE(book.hasRoom());
    book.setCurrent(0, 1);
    EXPECT_EQ(book.add(u"more", 0, 1), std::nullopt);
    EXPECT_EQ(book.addImported(makeMacro(50, u"file"), 1), std::nullopt);
    EXPECT_EQ(book.current(), 0u);
}

TEST(MacroBook, ImportedMacrosAndGeneratedNames)
{
    MacroBook book = bookOf({makeMacro(1, u"Macro1")});
    EXPECT_EQ(book.nextName(u"Macro"), u"Macro2");
    EXPECT_EQ(book.addImported(makeMacro(1, u"file", numberedEvents(4)), 1), 1u);
    EXPECT_EQ(book.currentMacroId(), 2) << "an id of its own";
    // A name the list has already: the new one gets a name of its own.
    EXPECT_EQ(book.addImported(makeMacro(1, u"Macro1"), 1), 2u);
    EXPECT_EQ(book.currentMacro()->name(), u"Macro1 (2)");
    book.setCurrent(1, 1);
    EXPECT_EQ(book.currentMacro()->isNew, 1);
    EXPECT_EQ(book.events().events().size(), 4u);
    // The numbers go on from opening to opening; an empty list starts again.
    book.load({makeMacro(1, u"x")});
    EXPECT_EQ(book.nextName(u"Macro"), u"Macro3");
    book.load({});
    EXPECT_EQ(book.nextName(u"Macro"), u"Macro1");
}

TEST(MacroBook, ACommitHandsOutTheCopiesWithTheEditedEvents)
{
    MacroBook book = bookOf({makeMacro(1, u"one", numberedEvents(2))});
    book.add(u"new", 1, 1);
    book.events().insert({0, 0x1E, model::KeyDirection::Down}, macros::MacroEventList::InsertAt::End,
                         macros::MacroEventList::AfterInsert::SelectIt);
    const std::vector<MacroRecord> committed = book.commit(9);
    ASSERT_EQ(committed.size(), 2u);
    EXPECT_EQ(committed[1].eventCount, 1);
    EXPECT_EQ(committed[1].repeatCount, 9);
    // The commit tells the new macro by its mark; afterwards none is new.
    EXPECT_EQ(committed[1].isNew, 1);
    EXPECT_EQ(book.macros()[1].isNew, 0);
    EXPECT_EQ(book.current(), 1u);
}

} // namespace
