// The in-place editable table cells: what the editor lets in by limit and language, how edits are
// committed (once each, never lost, never turned into line feeds), and mouse clicks reaching the row.

#include "GuiTestHelpers.h"
#include "ScopedLanguage.h"
#include "app/MainWindow.h"
#include "app/widgets/TWEditableLabelCellComponent.h"
#include "app/widgets/TWInlineEditableTableListBox.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// JUCE column ids must not be 0, so they start at 1. They also appear in the recorded strings:
// "2/1" means name column, row 1.
constexpr int slotColumn = 1;
constexpr int nameColumn = 2;

// Built with fromUTF8 because juce::String's plain char constructor is meant for ASCII only. Each
// of the two is a single character in the string, whatever its byte count.
const juce::String fullWidthA = juce::String::fromUTF8 ("\xe3\x81\x82");
const juce::String eAcute = juce::String::fromUTF8 ("\xc3\xa9");

juce::String times (const juce::String& text, int n)
{
    juce::String out;
    for (int i = 0; i < n; ++i)
        out << text;
    return out;
}

/** Two rows; the name column is an editable cell with the test's limit. */
class TwoRowTable : public TWInlineEditableTableListBox, public juce::TableListBoxModel
{
public:
    // The table is its own model, so the calls it makes for rows, cells and clicks land in the
    // overrides below. The name column starts at x = 60, after the slot column, which matters to
    // the click test.
    TwoRowTable()
        : TWInlineEditableTableListBox ("table", nullptr)
    {
        setModel (this);
        getHeader().addColumn ("Slot", slotColumn, 60);
        getHeader().addColumn ("Name", nameColumn, 200);
        setRowHeight (24);
    }

    // The row indexes texts unchecked, so getNumRows must not return more than texts holds.
    juce::String getCellText (int columnId, int row) override
    {
        return columnId == nameColumn ? texts[(size_t) row] : juce::String();
    }

    // Each call adds one entry, so the length of edits shows how often a commit was reported.
    // Storing the text as well makes getCellText return the new value afterwards.
    void cellTextEdited (int columnId, int row, const juce::String& text) override
    {
        edits.push_back (std::to_string (columnId) + "/" + std::to_string (row) + " " + text.toStdString());
        texts[(size_t) row] = text;
    }

    int getNumRows() override { return 2; }

    void paintRowBackground (juce::Graphics& g, int, int, int, bool selected) override
    {
        g.fillAll (selected ? juce::Colour (246, 171, 109) : juce::Colours::white);
    }

    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}

    // JUCE hands over ownership of the existing component: it must be returned or deleted here, or
    // it leaks. An existing editable cell is reused, which is how an open editor can survive a
    // refresh.
    juce::Component* refreshComponentForCell (int row, int columnId, bool, juce::Component* existing) override
    {
        if (columnId != nameColumn)
        {
            delete existing;
            return nullptr;
        }
        auto* cell = dynamic_cast<TWEditableLabelCellComponent*> (existing);
        if (cell == nullptr)
        {
            delete existing;
            cell = new TWEditableLabelCellComponent (this);
        }
        // On a reused cell this may commit an open edit, when the row changes. With the same row
        // and column the editor stays open.
        cell->setRowAndColumn (row, columnId);
        cell->setMaxLength (maxLength);
        return cell;
    }

    void cellClicked (int row, int columnId, const juce::MouseEvent&) override
    {
        clicks.push_back (std::to_string (columnId) + "/" + std::to_string (row));
    }

    // Null while the table has no component for that row, which is what show waits on.
    TWEditableLabelCellComponent* cell (int row)
    {
        return dynamic_cast<TWEditableLabelCellComponent*> (getCellComponent (nameColumn, row));
    }

    std::vector<juce::String> texts{ "First", "Second" };
    std::vector<std::string> edits;
    std::vector<std::string> clicks;
    // Reaches a cell only when the table refreshes it, so it has to be set before updateContent.
    int maxLength = 0;
};

/** The table in a window of its own on the desktop, so that its editors take the keyboard focus. */
class InlineTableTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
    }

    void TearDown() override
    {
        // The window only refers to the table as a child and does not own it. Both are gone before
        // the base class tears down.
        window.reset();
        table.reset();
        MessageThreadTest::TearDown();
    }

    void show (int maxLength)
    {
        // Tests call show again for every case. The old window goes first, then the assignment
        // below deletes the old table, so cell and editor pointers from an earlier round are dead.
        window.reset();
        table = std::make_unique<TwoRowTable>();
        table->maxLength = maxLength;
        window = std::make_unique<juce::Component>();
        // The columns take 60 + 200 = 260 of the 280 pixels in width, and the two rows 2 x 24 = 48
        // of the 90 in height, which leaves 42 for the header.
        window->setBounds (100, 100, 280, 90);
        table->setBounds (window->getLocalBounds());
        window->addAndMakeVisible (*table);
        window->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window->setVisible (true);
        table->updateContent();
        // Row 1 is the last row, so its cell is the one to wait for.
        ASSERT_TRUE (pumpUntil ([this] { return table->cell (1) != nullptr && window->isShowing(); }));
    }

    /** Opens the editor of the row's cell and waits until it has the focus. */
    juce::TextEditor* edit (int row)
    {
        // The cell must already exist, so call show first.
        auto* cell = table->cell (row);
        cell->showEditor();
        auto* editor = cell->getCurrentTextEditor();
        // Failure comes back as null, since gtest's ASSERT macros only work in functions returning
        // void. Callers assert on the result.
        if (editor == nullptr || !pumpUntil ([editor] { return editor->hasKeyboardFocus (false); }))
            return nullptr;
        return editor;
    }

    /** Presses and releases the left button over the point of the component, clicks times, as the
        system would send them. */
    void click (juce::Component& target, juce::Point<int> where, int clicks)
    {
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);
        // The peer expects positions relative to its window, so the point goes from the component
        // to the screen and from there to the peer.
        const auto position = peer->globalToLocal (target.localPointToGlobal (where).toFloat());
        const juce::ModifierKeys pressed (juce::ModifierKeys::leftButtonModifier);
        // Each event is stamped one millisecond after the last. Two clicks thus span only t to t +
        // 3, close enough to count as a double click.
        auto time = juce::Time::currentTimeMillis();
        for (int i = 0; i < clicks; ++i)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, pressed,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time++);
            // No button in the modifiers after a pressed one is what makes this event a release.
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, {},
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time++);
        }
    }

    // Declared before the window, so the window is destroyed first here too.
    std::unique_ptr<TwoRowTable> table;
    std::unique_ptr<juce::Component> window;
};
} // namespace

TEST_F (InlineTableTest, WhatTheEditorLetsInByLimitAndLanguage)
{
    struct Case
    {
        int maxLength;
        const char* language;
        juce::String before; // the editor's text before the typing
        juce::String typed;
        juce::String kept;
        bool multiLine;
    };
    // Under "en" the limit counts characters: "abc" plus six digits makes 9. Under "ja" with 20, a
    // full-width character counts as two: 3 + 8 x 2 = 19 fits, and 18 + 2 = 20 just fits. Text
    // that would overflow there is refused whole: 18 + 3 = 21 keeps none of "abc". A limit of 0
    // neither cuts nor filters.
    const Case cases[] = {
        { 9, "en", "", "a\"b/c" + eAcute + "123456789", "abc123456", false },
        { 9, "ja", "", "a\"b/c" + eAcute + "123456789", "abc123456", false },
        { 10, "ja", "", fullWidthA + "$%~ 0123456789", "$%~ 012345", false },
        { 20, "en", "", fullWidthA + "a\"b" + times ("x", 30), "ab" + times ("x", 18), true },
        { 20, "ja", "", "a/\"" + times (fullWidthA, 8), "a/\"" + times (fullWidthA, 8), true },
        { 20, "ja", times (fullWidthA, 9), fullWidthA, times (fullWidthA, 10), true },
        { 20, "ja", times (fullWidthA, 10), "a", times (fullWidthA, 10), true },
        { 20, "ja", times (fullWidthA, 9), "abc", times (fullWidthA, 9), true },
        { 0, "en", "", "any \"/" + eAcute + times ("x", 40), "any \"/" + eAcute + times ("x", 40), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.maxLength) + "/" + c.language);
        // Set before show, so that the cells and their editor are created under this language.
        ScopedLanguage language (c.language);
        show (c.maxLength);
        auto* editor = edit (0);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->isMultiLine(), c.multiLine);

        editor->setText (c.before, false);
        editor->moveCaretToEnd();
        // insertTextAtCaret passes through the editor's input filter as typing does, while setText
        // puts the text in directly.
        editor->insertTextAtCaret (c.typed);
        EXPECT_EQ (editor->getText(), c.kept);
    }
}

TEST_F (InlineTableTest, ReturnCommitsUpToTenAndStartsALineAbove)
{
    struct Case
    {
        int maxLength;
        const char* language;
        bool commits;
    };
    // Up to 10, and with no limit at all, the editor has a single line and Return commits. At 20
    // it has several lines, in either language.
    const Case cases[] = {
        { 10, "en", true }, { 10, "ja", true }, { 0, "en", true }, { 20, "en", false }, { 20, "ja", false }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.maxLength) + "/" + c.language);
        ScopedLanguage language (c.language);
        show (c.maxLength);
        auto* editor = edit (1);
        ASSERT_NE (editor, nullptr);
        editor->setText ("Lead", false);
        editor->moveCaretToEnd();

        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpFor (20);

        auto* cell = table->cell (1);
        if (c.commits)
        {
            EXPECT_FALSE (cell->isBeingEdited());
            EXPECT_EQ (table->edits, (std::vector<std::string>{ "2/1 Lead" }));
            continue;
        }

        ASSERT_TRUE (cell->isBeingEdited()) << "Return only starts a new line";
        EXPECT_EQ (editor->getText(), "Lead\n");
        EXPECT_TRUE (table->edits.empty());

        // The range ends before 4, so it covers "Lead" but not the line feed. The selection
        // survives the ignored Return, and "Solo" then replaces it, giving "Solo\n".
        editor->setHighlightedRegion ({ 0, 4 });
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpFor (20);
        EXPECT_EQ (editor->getText(), "Lead\n") << "nothing while text is selected";

        // Losing the focus commits what was typed, as it is.
        editor->insertTextAtCaret ("Solo");
        // The commit closes the editor, so only the cell may be used after this.
        table->getHeader().grabKeyboardFocus();
        ASSERT_TRUE (pumpUntil ([cell] { return !cell->isBeingEdited(); }));
        EXPECT_EQ (table->edits, (std::vector<std::string>{ "2/1 Solo\n" }));
    }
}

TEST_F (InlineTableTest, EachCommitReportsOnceAndOnlyAChange)
{
    show (20);

    // Unchanged: nothing to report.
    ASSERT_NE (edit (0), nullptr);
    // False means the contents are not discarded, so this takes the commit path with the text
    // still "First".
    table->cell (0)->hideEditor (false);
    EXPECT_TRUE (table->edits.empty());

    // A click beside a modal component commits the edit, without adding a line.
    auto* editor = edit (0);
    ASSERT_NE (editor, nullptr);
    editor->setText ("Renamed", false);
    juce::Component blocker;
    blocker.enterModalState (false);
    // Called directly in place of a real click outside the modal component. The limit of 20 gives
    // a multi-line editor, where a stray line feed would show up in the recorded edit.
    table->cell (0)->inputAttemptWhenModal();
    blocker.exitModalState (0);
    pumpFor (20);
    EXPECT_FALSE (table->cell (0)->isBeingEdited());
    EXPECT_EQ (table->edits, (std::vector<std::string>{ "2/0 Renamed" }));
    EXPECT_EQ (table->cell (0)->getText(), "Renamed");

    // Escape discards.
    editor = edit (0);
    ASSERT_NE (editor, nullptr);
    editor->setText ("Dropped", false);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpFor (20);
    // Still only the entry from the commit above.
    EXPECT_EQ (table->edits.size(), 1u);
    EXPECT_EQ (table->cell (0)->getText(), "Renamed");
}

TEST_F (InlineTableTest, ATableUpdateNeverDropsAnOpenEdit)
{
    show (10);
    auto* editor = edit (0);
    ASSERT_NE (editor, nullptr);
    editor->setText ("Typed", false);

    // Makes the table refresh its cells, which passes the open cell through
    // refreshComponentForCell with its row unchanged.
    table->updateContent();
    table->repaint();
    pumpFor (50);
    ASSERT_TRUE (table->cell (0)->isBeingEdited()) << "the same cell keeps its editor";
    EXPECT_EQ (table->cell (0)->getCurrentTextEditor()->getText(), "Typed");
    EXPECT_TRUE (table->edits.empty());

    // Reused for the other row, the cell commits its edit first.
    auto* cell = table->cell (0);
    cell->setRowAndColumn (1, nameColumn);
    EXPECT_FALSE (cell->isBeingEdited());
    // The entry names row 0, so the commit has to happen before the cell takes on its new row.
    // Otherwise "Typed" would overwrite "Second".
    EXPECT_EQ (table->edits, (std::vector<std::string>{ "2/0 Typed" }));
    EXPECT_EQ (cell->getText(), "Second");
}

TEST_F (InlineTableTest, SingleClickSelectsTheRowDoubleClickEdits)
{
    show (10);
    auto* cell = table->cell (1);
    ASSERT_NE (cell, nullptr);
    // Near the cell's left edge: in the cell's own coordinates that x lies in the slot column.
    const juce::Point<int> middle (5, cell->getHeight() / 2);

    click (*cell, middle, 1);
    pumpFor (20);
    EXPECT_TRUE (table->isRowSelected (1));
    EXPECT_FALSE (cell->isBeingEdited()) << "a single click does not edit";
    // The click at x = 5 in the cell is at 60 + 5 = 65 in the row. Passed on without that shift,
    // it would be recorded as "1/1".
    EXPECT_EQ (table->clicks, (std::vector<std::string>{ "2/1" })) << "the row is told the cell's column";

    // Cleared so that the last check proves the double click selects the row by itself.
    table->deselectAllRows();
    click (*cell, middle, 2);
    ASSERT_TRUE (pumpUntil ([cell] { return cell->isBeingEdited(); }));
    EXPECT_TRUE (table->isRowSelected (1));
}

TEST_F (InlineTableTest, ACellInEdit)
{
    show (20);
    auto* editor = edit (0);
    ASSERT_NE (editor, nullptr);
    editor->setText ("Clean Amp", false);
    editor->moveCaretToEnd();
    pumpFor (50);

    const auto image = renderComponent (*table, juce::Colours::magenta);
    saveForPeople (image, "inline_table_cell_in_edit");
    // The cell's bounds are relative to its row. Adding only the viewport's position gives table
    // coordinates because row 0 sits at the top of the unscrolled list; another row would need its
    // own offset too.
    const auto cellArea = table->cell (0)->getBoundsInParent() + table->getViewport()->getPosition();
    // Trimming 2 pixels from each side keeps the cell's edge from passing for text.
    EXPECT_FALSE (inkBounds (image, cellArea.reduced (2), juce::Colours::white).isEmpty())
        << "the editor's text shows";
}
