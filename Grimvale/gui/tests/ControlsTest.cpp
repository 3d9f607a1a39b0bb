/*
 * Checks button, frame and list controls made directly from a type flag, with no window: their
 * default colour tables, text getters that report the size they need, and list item, data and
 * selection bookkeeping. Each test releases every control it makes.
 */
#include "GuiTestSupport.h"

#include <string>
#include <vector>

namespace {

// Collects the item texts in order by asking for indices until GetItemText returns 0; each text is
// cut to fit 32 bytes.
std::vector<std::string> Items(IOpenGLList *list)
{
    std::vector<std::string> items;
    char text[32];
    for (uint32_t i = 0; list->GetItemText(i, text, sizeof(text)); ++i)
        items.push_back(text);
    return items;
}

TEST(GuiButtons, ColourIdsAndTexts)
{
    IOpenGLButton *button = Make<IOpenGLButton>(OGT_BUTTON);
    struct
    {
        uint32_t id, initial;
    } defaults[] = {{1, 0x7F000000}, {3, 0x7FFF0000}, {5, 0xFFFF0000}, {6, 0xFFFFFFFF}, {8, 0xFF7F7F7F},
                    {0x13, 0xFFFFFFFF}, {0x15, 0xFF7F7F7F}, {0x16, 0xFF7F7F7F}, {0x17, 0}, {0x23, 0xFF0000FF},
                    {0x25, 0xFF0000FF}, {0x26, 0xFF7F7F7F}, {0x0A, 0}, {0x1A, 0}};
    // The id goes into the failure message in hex, so a mismatch names its slot.
    for (auto &d : defaults)
        EXPECT_EQ(d.initial, button->GetColor(d.id)) << std::hex << d.id;
    button->SetColor(0x31, 0x11111111);   // both groups: the mouse-enter set
    EXPECT_EQ(0x11111111u, button->GetColor(0x11));
    EXPECT_EQ(0xFF000000u, button->GetColor(0x21));
    button->SetColor(6, 0x22222222);
    OPENGLFONT font;
    button->GetFont(&font);
    EXPECT_EQ(0x22222222u, font.color);

    // Text getters given no buffer return the size the text needs with its terminator, so an empty
    // caption still counts 1.
    EXPECT_EQ(7, button->GetCaption(nullptr, 0));
    button->SetCaption("");
    EXPECT_EQ(1, button->GetCaption(nullptr, 0));
    // Zero means no font resource at all, which differs from an empty one; the frame's image below
    // shows both, 0 and then 1.
    EXPECT_EQ(0, button->GetFontResource(nullptr, 0));
    button->SetFontResource("Face");
    EXPECT_EQ(5, button->GetFontResource(nullptr, 0));
    button->SetSoundResource(0x10, "enter.wav");
    char text[16];
    // "enter.wav" has 9 characters, so the size is 10 with the terminator.
    EXPECT_EQ(10, button->GetSoundResource(0x10, text, sizeof(text)));
    EXPECT_STREQ("enter.wav", text);
    EXPECT_EQ(1, button->GetSoundResource(0x20, nullptr, 0));
    EXPECT_EQ(0, button->GetSoundResource(0x30, text, sizeof(text)));
    button->Release();

    IOpenGLFrame *frame = Make<IOpenGLFrame>(OGT_FRAME);
    EXPECT_EQ(0, frame->GetImageResource(nullptr, 0));
    frame->SetImageResource("");
    EXPECT_EQ(1, frame->GetImageResource(nullptr, 0));
    frame->SetImageResource("Picture.bmp");
    char small[4];
    // The return is the full size, 11 characters plus 1, even though only "Pic" and its terminator
    // fit in the 4-byte buffer.
    EXPECT_EQ(12, frame->GetImageResource(small, sizeof(small)));
    EXPECT_STREQ("Pic", small);
    frame->Release();
}

TEST(GuiLists, ItemsSelectionAndColours)
{
    IOpenGLList *list = Make<IOpenGLList>(OGT_LIST);
    // Empty or null texts are refused with -1 and nothing is added.
    EXPECT_EQ(-1, list->AddItem("", 5));
    EXPECT_EQ(-1, list->AddItem(nullptr, 5));
    EXPECT_EQ(0, list->AddItem("a", 10));
    EXPECT_EQ(1, list->AddItem("b", 11));
    EXPECT_EQ(2, list->AddItem("c", 12));
    // An index past the end appends, so "d" lands at 3; index 0 shifts every item down by one.
    EXPECT_EQ(3, list->InsertItem(9, "d", 13));
    EXPECT_EQ(0, list->InsertItem(0, "first", 9));
    EXPECT_EQ((std::vector<std::string>{"first", "a", "b", "c", "d"}), Items(list));
    EXPECT_EQ(9u, list->GetItemData(0));
    EXPECT_EQ(13u, list->GetItemData(4));
    // The data of an index past the last item reads as 0.
    EXPECT_EQ(0u, list->GetItemData(5));

    // SetSelection and DeleteItem return 1 on success and 0 for an index out of range; here "b" at
    // index 2 is selected.
    EXPECT_EQ(1, list->SetSelection(2));
    EXPECT_EQ(1, list->DeleteItem(0));   // above the selection: it moves up with its item
    EXPECT_EQ(1, list->GetSelection());
    EXPECT_EQ(0, list->InsertItem(0, "again", 0));   // inserting above keeps the index
    EXPECT_EQ(1, list->GetSelection());
    EXPECT_EQ(1, list->DeleteItem(1));   // the selected item: cleared
    EXPECT_EQ(-1, list->GetSelection());
    EXPECT_EQ(0, list->DeleteItem(99));
    // The item count itself is already out of range; -1 is accepted as clearing the selection,
    // while other negatives are refused.
    EXPECT_EQ(0, list->SetSelection(static_cast<int32_t>(list->GetItemCount())));
    EXPECT_EQ(0, list->SetSelection(-5));
    EXPECT_EQ(1, list->SetSelection(0));
    EXPECT_EQ(1, list->SetSelection(-1));
    char text[4] = "xy";
    // A null buffer or a zero size gives 0.
    EXPECT_EQ(0, list->GetItemText(0, nullptr, 4));
    EXPECT_EQ(0, list->GetItemText(0, text, 0));
    list->SetSelection(1);
    // Clearing all items also clears the selection.
    list->DeleteAllItems();
    EXPECT_EQ(0u, list->GetItemCount());
    EXPECT_EQ(-1, list->GetSelection());

    struct
    {
        uint32_t id, colour;
    } defaults[] = {{0x41, 0x7F000000}, {0x45, 0xFFFF0000}, {0x46, 0xFFFFFFFF}, {0x47, 0}, {0x86, 0xFF0000FF},
                    {0x85, 0xFF7F7F7F}, {0x06, 0}, {0x01, 0xFF7F6F5F}, {0x4A, 0}};
    for (auto &d : defaults)
        EXPECT_EQ(d.colour, list->GetColor(d.id)) << std::hex << d.id;
    list->SetColor(0xC1, 0x33333333);   // both groups: the item set
    EXPECT_EQ(0x33333333u, list->GetColor(0x41));
    list->SetColor(0x4A, 0x44444444);   // outside the group: ignored
    EXPECT_EQ(0u, list->GetColor(0x4A));
    // Colour 1 lies outside the group that 0xC1 wrote into, so it keeps its default.
    EXPECT_EQ(0xFF7F6F5Fu, list->GetColor(1));
    list->Release();
}

} // namespace
