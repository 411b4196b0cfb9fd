// Data-file naming and creation: proposed names and the free counter (letter case ignored), the save chooser, new
// files, the Jix line's refusal of existing names, and the name taken from the chosen path.
#include <algorithm>

#include "datafile_test_support.h"

namespace {

// Today's "YYMMDD_", worked out here from the local date.
std::string TodayBase()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    char sz[16];
    snprintf(sz, sizeof sz, "%02d%02d%02d_", st.wYear % 100, st.wMonth, st.wDay);
    return sz;
}

std::string Narrow(const wchar_t *w)
{
    std::string s;
    for (; *w; ++w) s += (char)*w;
    return s;
}

class DataFileNamingTest : public DataFileDialogTest {};

TEST_F(DataFileNamingTest, ProposesTheFirstFreeCounter)
{
    Build(INSTRUMENT_EM61MK2, 0);
    wchar_t szName[261];
    MakeDefaultDataFileName(nullptr, szName);
    EXPECT_EQ(Narrow(szName), TodayBase() + "000");

    WriteFileBytes(DataPath((TodayBase() + "000.T61").c_str()), "x");
    MakeDefaultDataFileName(nullptr, szName);
    EXPECT_EQ(Narrow(szName), TodayBase() + "001");

    // A name that differs only in letter case is taken.
    WriteFileBytes(DataPath((TodayBase() + "001.t61").c_str()), "x");
    MakeDefaultDataFileName(nullptr, szName);
    EXPECT_EQ(Narrow(szName), TodayBase() + "002");

    // Another instrument's extension does not count.
    WriteFileBytes(DataPath((TodayBase() + "002.RX2").c_str()), "x");
    MakeDefaultDataFileName(nullptr, szName);
    EXPECT_EQ(Narrow(szName), TodayBase() + "002");
}

TEST_F(DataFileNamingTest, GpsOnlyBuildsSearchWithGxy)
{
    Build(INSTRUMENT_EM61LX2, 1);
    bInstrumentEnabled = 0;
    WriteFileBytes(DataPath((TodayBase() + "000.GXY").c_str()), "x");
    WriteFileBytes(DataPath((TodayBase() + "001.TX2").c_str()), "x");
    wchar_t szName[261];
    MakeDefaultDataFileName(nullptr, szName);
    EXPECT_EQ(Narrow(szName), TodayBase() + "001");
    EXPECT_EQ(Narrow(DataFileExtension()), "GXY");
}

TEST_F(DataFileNamingTest, NewFileIsCreatedWithTheExtensionAndOpenedInStandBy)
{
    Build(INSTRUMENT_EM61MK2, 0);
    PlainLine();
    wcscpy(szDataFolder, L"C:\\");
    std::filesystem::create_directories(root + "/C/survey");
    PlatformScriptFileChooser(L"C:\\survey\\261209_000");
    EXPECT_EQ(CreateDataFileDialog(nullptr), 0);
    EXPECT_NE(hDataFile.load(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(nRecordingState, -1);
    EXPECT_STREQ(szDataFileName, "261209_000");
    EXPECT_EQ(Narrow(szDataFolder), "C:\\survey\\");
    EXPECT_EQ(CompleteDataFileOpen(nullptr, 0), DATAFILE_NEW);
    EXPECT_TRUE(MessageBoxesShown().empty());

    // The chooser was offered the proposal, the filter and the extension.
    std::vector<ShownDialog> shown = PlatformShownDialogs();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].caption, L"Create Data File");

    std::string bytes = ReadFileBytes(root + "/C/survey/261209_000.T61");
    ASSERT_EQ(bytes.size(), 18u * 27u);  // header 9, line block 8, time record
    EXPECT_EQ(bytes.substr(0, 27), std::string("ZNTMK2  W228GPS0000  1    \n"));
    EXPECT_EQ(bytes[17 * 27], '*');
}

TEST_F(DataFileNamingTest, GpsOnlyNewFileClearsOffsetsAndColourView)
{
    Build(INSTRUMENT_EM38MK2, 0);
    bInstrumentEnabled = 0;
    dGpsOffsetX = 1.0;
    dGpsOffsetY = 2.0;
    nColorMapView = 3;
    PlatformScriptFileChooser(L"C:\\data\\gps");
    EXPECT_EQ(CreateDataFileDialog(nullptr), 0);
    EXPECT_TRUE(std::filesystem::exists(DataPath("gps.GXY")));
    EXPECT_EQ(CompleteDataFileOpen(nullptr, 0), DATAFILE_NEW);
    EXPECT_EQ(dGpsOffsetX, 0.0);
    EXPECT_EQ(dGpsOffsetY, 0.0);
    EXPECT_EQ(nColorMapView, 0);
}

TEST_F(DataFileNamingTest, JixLineNeverReusesAnExistingFile)
{
    Build(INSTRUMENT_EM61MK2, 1);
    WriteFileBytes(DataPath("OLD.P61"), "keep me");
    PlatformScriptFileChooser(L"C:\\data\\old.p61");  // the same file, other letter case
    PlatformScriptFileChooser(L"");                   // then cancelled
    EXPECT_EQ(CreateDataFileDialog(nullptr), -1);
    EXPECT_EQ(hDataFile.load(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CompleteDataFileOpen(nullptr, -1), DATAFILE_NOT_OPEN);
    std::vector<ShownDialog> boxes = MessageBoxesShown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"WARNING");
    EXPECT_EQ(boxes[0].text, L"The file already exisits. Please enter another name");
    EXPECT_EQ(ReadFileBytes(DataPath("OLD.P61")), "keep me");
}

// A Jix build never opens an existing file: at File, a copy a cut rewrite left beside one of the build's files in the
// data folder ("<name>~") is kept where the chooser shows it and the operator told, as a Zanth build does when it
// opens the file. Other files ending in "~" stay as they are.
TEST_F(DataFileNamingTest, JixLineKeepsACopyLeftBesideAFileInTheDataFolder)
{
    Build(INSTRUMENT_EM61MK2, 1);
    PlainLine();
    std::filesystem::create_directories(root + "/C/data");
    WriteFileBytes(DataPath("261212_000.P61"), "the file as it was");
    WriteFileBytes(DataPath("261212_000.P61~"), "the good copy");
    WriteFileBytes(DataPath("track.gxy~"), "a GPS-only copy");
    WriteFileBytes(DataPath("notes.txt~"), "not ours");
    WriteFileBytes(DataPath("other.T61~"), "not this build's");
    PlatformScriptFileChooser(L"C:\\data\\new.P61");
    EXPECT_EQ(CreateDataFileDialog(nullptr), 0);
    CloseDataFile();

    std::vector<std::wstring> told;
    for (const ShownDialog &d : MessageBoxesShown()) {
        EXPECT_EQ(d.caption, L"WARNING");
        told.push_back(d.text);
    }
    std::sort(told.begin(), told.end());
    const std::wstring kLeft = L"A copy of the data file was left beside it\r\nby a save that was cut short.\r\nIt is kept as ";
    EXPECT_EQ(told, (std::vector<std::wstring>{kLeft + L"261212_000_kept1.P61.", kLeft + L"track_kept1.gxy."}));
    EXPECT_EQ(ReadFileBytes(DataPath("261212_000_kept1.P61")), "the good copy");
    EXPECT_EQ(ReadFileBytes(DataPath("track_kept1.gxy")), "a GPS-only copy");
    EXPECT_EQ(ReadFileBytes(DataPath("261212_000.P61")), "the file as it was");
    EXPECT_FALSE(std::filesystem::exists(DataPath("261212_000.P61~")));
    EXPECT_FALSE(std::filesystem::exists(DataPath("track.gxy~")));
    EXPECT_EQ(ReadFileBytes(DataPath("notes.txt~")), "not ours");
    EXPECT_EQ(ReadFileBytes(DataPath("other.T61~")), "not this build's");
}

TEST_F(DataFileNamingTest, CancelLeavesEverythingAsItWas)
{
    Build(INSTRUMENT_EM61MK2, 0);
    wcscpy(szDataFolder, L"C:\\data\\");
    PlatformScriptFileChooser(L"");
    EXPECT_EQ(CreateDataFileDialog(nullptr), -1);
    EXPECT_EQ(hDataFile.load(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(nRecordingState, 0);
    EXPECT_EQ(Narrow(szDataFolder), "C:\\data\\");
    EXPECT_EQ(CompleteDataFileOpen(nullptr, -1), DATAFILE_NOT_OPEN);
}

// A name typed with characters the header's single bytes cannot hold: each such character is one '?' in the name
// field (and in the line record's tail of a long name), never its low byte; the file keeps the name as typed.
TEST_F(DataFileNamingTest, CharactersTheHeaderCannotHoldBecomeQuestionMarks)
{
    struct Case {
        const wchar_t *name;
        const char *onDisk;    // the chosen name as the file system holds it (UTF-8)
        const char *field;     // the header's name field, 10 bytes
        const char *tail;      // the line record's tail of a longer name
    };
    const Case cases[] = {
        {L"M\u00fcller", "M\xC3\xBCller", "M\xFCller    ", ""},
        {L"\u65e5\u672c", "\xE6\x97\xA5\xE6\x9C\xAC", "??        ", ""},
        {L"\U0001F600x", "\xF0\x9F\x98\x80x", "?x        ", ""},
        {L"Z\u00fcrich\u65e5\u672c\u0141\u00f8dz-\U0001F600",
         "Z\xC3\xBCrich\xE6\x97\xA5\xE6\x9C\xAC\xC5\x81\xC3\xB8" "dz-\xF0\x9F\x98\x80", "Z\xFCrich???\xF8", "dz-?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.onDisk);
        Build(INSTRUMENT_EM61MK2, 0);
        PlainLine();
        PlatformScriptFileChooser(std::wstring(L"C:\\data\\") + c.name + L".T61");
        ASSERT_EQ(CreateDataFileDialog(nullptr), 0);
        EXPECT_EQ(CompleteDataFileOpen(nullptr, 0), DATAFILE_NEW);
        CloseDataFile();
        std::string bytes = ReadFileBytes(DataPath((std::string(c.onDisk) + ".T61").c_str()));
        ASSERT_GE(bytes.size(), 18u * 27u);
        EXPECT_EQ(bytes.substr(27, 11), "H" + std::string(c.field));
        size_t line = bytes.find("\nL1 ");
        ASSERT_NE(line, std::string::npos);
        EXPECT_EQ(bytes.substr(line + 14, 10), (std::string(c.tail) + "          ").substr(0, 10));
    }
}

TEST_F(DataFileNamingTest, NameEndsAtTheFirstDot)
{
    Build(INSTRUMENT_EM61MK2, 0);
    PlatformScriptFileChooser(L"C:\\data\\A.B.T61");
    EXPECT_EQ(CreateDataFileDialog(nullptr), 0);
    EXPECT_STREQ(szDataFileName, "A");
    CloseDataFile();
    std::string bytes = ReadFileBytes(DataPath("A.B.T61"));
    EXPECT_EQ(bytes.substr(27, 12), std::string("HA          "));
}

}  // namespace
