/*
 * Checks the XML layout path: the reader building a control tree from text, the list loading and
 * saving its scroll slider's settings through one element, and the writer's exact file format
 * together with a save, load and save-again round trip. The files go to the temporary folder and
 * are deleted at the end.
 */
#include "GuiTestSupport.h"

#include <MessageCapture.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// GetTempPathA gives the folder with a trailing separator, so the name is appended directly.
std::string TempPath(const char *name)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

std::string ReadAll(const std::string &path)
{
    // Read in binary so the carriage returns the writer puts before each newline stay in the text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GuiLayout, ReaderBuildsTheTree)
{
    // The comment and the processing instruction must be skipped; only control and resource
    // elements create objects, chosen by their classname.
    const char *layout =
        "<?xml version=\"1.0\"?>"
        "<control classname=\"COpenGLFrame\" name=\"Root\">"
        "<!-- a comment creates nothing -->"
        "<control classname=\"COpenGLPanel\" name=\"P1\" left=\"-0.5\" bottom=\"0.25\" width=\"0.7\" height=\"1\" "
        "visible=\"0\" lbcolor=\"ff0000ff\"/>"
        "<?processing instruction?>"
        "<control classname=\"COpenGLPanel\" name=\"P2\">"
        "<resource classname=\"COpenGLButton\" name=\"Inner\" caption=\"Go\"/>"
        "</control>"
        "<resource classname=\"COpenGLBinaryResource\" name=\"R\" data=\"01 02\"/>"
        "</control>";
    IOpenGLControl *root = nullptr;
    LoadControlsFromString(layout, &root);
    ASSERT_NE(nullptr, root);
    // P1 and P2 count as controls and R as the only resource; Inner sits under P2, not under the
    // root.
    EXPECT_EQ(2u, root->GetControlCount());
    EXPECT_EQ(1u, root->GetResourceCount());
    IOpenGLPanel *p1 = As<IOpenGLPanel>(root->GetControl(0));
    ASSERT_NE(nullptr, p1);
    EXPECT_EQ(root, p1->GetParent());
    EXPECT_DOUBLE_EQ(-0.5, p1->GetLeft());
    EXPECT_DOUBLE_EQ(0.7, p1->GetWidth());
    EXPECT_EQ(0, p1->GetVisible());
    // The colour text is read as hex in the order written, so "ff0000ff" gives 0xFF0000FF.
    EXPECT_EQ(0xFF0000FFu, p1->GetColor(1));
    EXPECT_EQ(0xFF7F6F5Fu, p1->GetColor(2));   // absent: the default stays
    // The element name does not matter: a "resource" element of a button class makes a button.
    IOpenGLButton *inner = As<IOpenGLButton>(root->FindControl("Inner", OGT_BUTTON));
    // FindControl reached Inner two levels down, so it searches below the root's direct children.
    ASSERT_NE(nullptr, inner);
    char caption[8];
    inner->GetCaption(caption, sizeof(caption));
    EXPECT_STREQ("Go", caption);
    OPENGLFONT font;
    inner->GetFont(&font);
    EXPECT_STREQ("", font.logfont.lfFaceName);   // no face name attribute: empty
    EXPECT_NE(nullptr, root->FindControlResource("R", OGT_BINARYRESOURCE));
    root->Release();

    // Unparsable text: nothing built, out untouched.
    IOpenGLControl *untouched = reinterpret_cast<IOpenGLControl *>(8);
    // An unclosed element fails to parse; the pointer is preset to a non-null value that is never
    // dereferenced, so the test can see it was not written.
    LoadControlsFromString("<control classname=\"COpenGLFrame\">", &untouched);
    EXPECT_EQ(reinterpret_cast<IOpenGLControl *>(8), untouched);

    // An unknown class is reported and its subtree left out.
    MessageCapture capture;
    root = nullptr;
    // The unknown class makes nothing, so its inner panel is never built and the root ends with no
    // controls; the report names the class in the captured messages.
    LoadControlsFromString("<control classname=\"COpenGLFrame\"><control classname=\"CNothing\">"
                           "<control classname=\"COpenGLPanel\"/></control></control>",
                           &root);
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(0u, root->GetControlCount());
    EXPECT_NE(std::string::npos, capture.Text().find("CNothing"));
    root->Release();
}

TEST(GuiLayout, ListSliderReadsTheListElement)
{
    Element element;
    // The list's right edge is -0.5 + 1 = 0.5.
    element.Set(L"name", L"Saves").Set(L"arrowssize", L"0.07").Set(L"bordercolor", L"ff00ff00")
        .Set(L"itemheight", L"0.08").Set(L"width", L"1").Set(L"left", L"-0.5");
    IOpenGLList *list = Make<IOpenGLList>(OGT_LIST);
    // A position set before loading, to show that loading resets it.
    list->GetScrollSlider()->SetPosition(0.2);
    list->LoadFromXML(element.get());
    IOpenGLSlider *slider = list->GetScrollSlider();
    EXPECT_DOUBLE_EQ(0.07, slider->GetWidth());
    // The slider takes arrowssize as its width and sits against the list's right edge: 0.5 - 0.07
    // = 0.43.
    EXPECT_DOUBLE_EQ(0.5 - 0.07, slider->GetLeft());
    EXPECT_EQ(0xFF00FF00u, slider->GetColor(5));
    // One bordercolor attribute sets colour 5 on both the list and the slider.
    EXPECT_EQ(0xFF00FF00u, list->GetColor(5));
    EXPECT_DOUBLE_EQ(1.0, slider->GetPosition());
    EXPECT_DOUBLE_EQ(0.08, list->GetItemHeight());
    char name[16];
    slider->GetName(name, sizeof(name));
    // The slider takes the list's name.
    EXPECT_STREQ("Saves", name);

    // Written: the list's own values win where the slider wrote the same attribute.
    list->SetColor(5, 0xFF123456);
    Element written;
    // Colour 5 now differs between list and slider, so the written bordercolor shows which write
    // came last.
    ASSERT_EQ(S_OK, list->SaveToXML(written.get()));
    EXPECT_EQ("ff123456", written.Get(L"bordercolor"));
    EXPECT_EQ("1", written.Get(L"vertical"));
    EXPECT_EQ("0.08", written.Get(L"itemheight"));
    list->Release();
}

TEST(GuiLayout, WriterIndentsOneTagPerLineAndRoundTrips)
{
    std::string path = TempPath("gv_layout_small.xml");
    IOpenGLControl *root = Make(OGT_FRAME);
    // One panel in a frame keeps the expected file to four lines.
    Add(root, OGT_PANEL, "P", 0, 0, 1, 1);
    ASSERT_EQ(S_OK, SaveControlsToFile(root, path.c_str()));
    root->Release();
    std::string text = ReadAll(path);
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // getline splits on the newline only, so each line keeps its carriage return; the fourth line
    // holds nothing else, a blank line after the closing tag.
    ASSERT_EQ(4u, lines.size()) << text;
    // The frame was never named, so the writer puts its default "Frame"; the child is indented one
    // tab per level and, having no children, closes itself with "/>".
    EXPECT_EQ(0u, lines[0].find("<control classname=\"COpenGLFrame\" name=\"Frame\""));
    EXPECT_EQ(0u, lines[1].find("\t<control classname=\"COpenGLPanel\" name=\"P\""));
    EXPECT_EQ("/>\r", lines[1].substr(lines[1].size() - 3));
    EXPECT_EQ("</control>\r", lines[2]);
    EXPECT_EQ("\r", lines[3]);

    // A full tree, with texts that hold markup characters, comes back the same.
    std::string full = TempPath("gv_layout_full.xml"), again = TempPath("gv_layout_again.xml");
    root = Make(OGT_FRAME);
    IOpenGLButton *button = Add<IOpenGLButton>(root, OGT_BUTTON, "B", -0.3, 0.35, 0.6, 0.125);
    // The caption holds <, >, quotes and &, which the writer must escape and the reader restore.
    button->SetCaption("a<b>c \"q\" & d");
    button->SetColor(0x13, 0xFFFFFFFF);
    button->SetSoundResource(0x20, "click.wav");
    IOpenGLList *list = Add<IOpenGLList>(root, OGT_LIST, "L", -1, 0.1, 2, 0.7);
    list->SetItemHeight(0.08);
    // The progress control is a child of the list, one level deeper than the others.
    Add<IOpenGLProgress>(As<IOpenGLControl>(list), OGT_PROGRESS, "Bar", 0, 0, 1, 1)->SetColor(0x101, 0xFF00FF00);
    Add<IOpenGLSlider>(root, OGT_SLIDER, "S", 0, 0, 1, 1)->SetTrackPointerSize(0.15);
    // The value 250 checks that bytes above 127 survive the compressed form.
    IOpenGLBinaryResource *data = As<IOpenGLBinaryResource>(root->CreateResource(OGT_COMPRESSEDBINARYRESOURCE));
    const BYTE bytes[] = {1, 2, 3, 250};
    data->SetData(bytes, 4);
    ASSERT_EQ(S_OK, SaveControlsToFile(root, full.c_str()));
    root->Release();

    IOpenGLControl *loaded = nullptr;
    LoadControlsFromFile(full.c_str(), &loaded);
    ASSERT_NE(nullptr, loaded);
    IOpenGLButton *b = As<IOpenGLButton>(loaded->FindControl("B", OGT_BUTTON));
    ASSERT_NE(nullptr, b);
    char caption[32];
    b->GetCaption(caption, sizeof(caption));
    EXPECT_STREQ("a<b>c \"q\" & d", caption);
    EXPECT_EQ(0xFFFFFFFFu, b->GetColor(0x13));
    EXPECT_DOUBLE_EQ(0.125, b->GetHeight());
    IOpenGLBinaryResource *r = As<IOpenGLBinaryResource>(loaded->GetResource(0));
    ASSERT_NE(nullptr, r);
    BYTE back[8] = {};
    // GetData returns the stored byte count, 4, not the buffer size 8.
    EXPECT_EQ(4u, r->GetData(back, 8));
    EXPECT_EQ(250, back[3]);
    ASSERT_EQ(S_OK, SaveControlsToFile(loaded, again.c_str()));
    loaded->Release();
    // Saving the loaded tree must give the same bytes as the first save, so nothing is lost in
    // reading and the written order is fixed.
    EXPECT_EQ(ReadAll(full), ReadAll(again));

    // A file that cannot be written leaves no trace and reports it.
    IOpenGLControl *small = Make(OGT_FRAME);
    // The folder does not exist, so the save returns a failure code.
    EXPECT_NE(S_OK, SaveControlsToFile(small, "Z:\\no\\such\\folder\\layout.xml"));
    small->Release();
    // These deletes run only when every ASSERT above has passed.
    DeleteFileA(path.c_str());
    DeleteFileA(full.c_str());
    DeleteFileA(again.c_str());
}

} // namespace
