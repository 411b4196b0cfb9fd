// Appending to an existing data file on the mapping line: a matching file, each refusal of the append check with its
// text and the file untouched while the box is up, the EM38's own tag, a cut file, what a power cut left after the
// last record, a file with no record, a foreign file taken over, the extent check before anything is written, and the
// neighbouring UTM zone.
#include "datafile_test_support.h"

#include <algorithm>
#include <cmath>

#include "core/utm.h"

namespace {

// A Zanth EM61-MK2 file as an earlier session wrote it: header, line block, start, one position.
struct FileParts {
    std::string r1 = "ZNTMK2  W228GPS0000  1";
    std::string r2 = "H261209_000  0.200     0";
    std::string r3 = "G  0.000  0.000170011";
    std::string r4 = "G    500123.456 33";
    std::string r5 = "G   5401234.500 01135";
    std::vector<std::string> data = {
        "O     0.00", "O     0.00", "O     0.00", "O     0.00", "L1", "B       0.00", "AN            1.000",
        "Z09122026 10:11:12", "X$STARTED        123456", "{0         0.000", "{a    500010.000",
        "{b   5400010.000", "{c    500011.000", "{d   5400011.000"};

    std::string Bytes() const
    {
        std::string s = Rec(r1) + Rec(r2) + Rec(r3) + Rec(r4) + Rec(r5);
        for (const std::string &d : data) s += Rec(d);
        return s;
    }
};

class DataFileAppendTest : public DataFileDialogTest {
protected:
    void SetUp() override
    {
        DataFileDialogTest::SetUp();
        ZanthEm61Mk2();
    }

    void ZanthEm61Mk2()
    {
        Build(INSTRUMENT_EM61MK2, 0);
        ZanthMapSettings();
    }

    // The settings and map of the files below, on the build made.
    void ZanthMapSettings()
    {
        PlainLine();
        nMapUnits = 0;
        nSensorSize = 0;
        nEm61Type = 0;
        bInstrumentEnabled = 1;
        bGpsEnabled = 1;
        nGpsFormat = 1;
        dGpsOffsetX = dGpsOffsetY = 0.0;
        bGpsPositionValid = 1;
        nUtmZoneFirstFix = 33;
        nUtmZone = 33;
        dMapOriginX = 500000.0;
        dMapOriginY = 5400000.0;
        nTileWidth = nTileHeight = 398;
        nTileMaxX = nTileMaxY = 397;
        dMapPixelsPerUnit = 398.0 / 40.0;
        nTileIndexMin = 3;
        nTileIndexMax = 1996;
        nMaxGpsPositions = 28800;
        nGpsPositionCount = 0;
    }

    // Chooses the existing file and completes the data-file command; returns the outcome.
    int AppendTo(const std::string &name)
    {
        std::wstring path = L"C:\\data\\" + std::wstring(name.begin(), name.end());
        PlatformScriptFileChooser(path);
        int result = CreateDataFileDialog(nullptr);
        return CompleteDataFileOpen(nullptr, result);
    }

    // Expects one WARNING box with the text, shown while the file was still byte-identical, and nothing written.
    void ExpectRefused(const std::string &name, const std::string &before, const std::wstring &text)
    {
        std::string path = DataPath(name.c_str());
        bool unchangedWhileShown = false;
        PlatformClearDialogScripts();
        PlatformScriptDialog(L"MESSAGEOK", [&](HWND d) {
            unchangedWhileShown = ReadFileBytes(path) == before;
            PlatformPressDialogButton(d, IDOK);
        });
        PlatformAnswerDialog(L"MESSAGEOK", 1, true);
        EXPECT_EQ(AppendTo(name), DATAFILE_NOT_OPEN);
        EXPECT_EQ(hDataFile.load(), INVALID_HANDLE_VALUE);
        std::vector<ShownDialog> boxes = MessageBoxesShown();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, L"WARNING");
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_TRUE(unchangedWhileShown);
        EXPECT_EQ(ReadFileBytes(path), before);
    }
};

TEST_F(DataFileAppendTest, MatchingFileIsAppendedAndCounted)
{
    std::string before = FileParts().Bytes();
    WriteFileBytes(DataPath("old.T61"), before);
    EXPECT_EQ(AppendTo("old.T61"), DATAFILE_APPENDED);
    EXPECT_NE(hDataFile.load(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(nGpsPositionCount.load(), 1);
    std::vector<ShownDialog> boxes = MessageBoxesShown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"INFORMATION");
    EXPECT_EQ(boxes[0].text, L"Total Number of GPS Positions:       1\r\n");
    // Extent of the file's positions.
    EXPECT_DOUBLE_EQ(dExtentMinX, 500000.0);
    EXPECT_DOUBLE_EQ(dExtentMaxX, 500011.0);
    EXPECT_DOUBLE_EQ(dExtentMaxY, 5400011.0);
    CloseDataFile();

    std::string after = ReadFileBytes(DataPath("old.T61"));
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after.substr(0, before.size()), before);
    // The appended block: lower-case header record, then the line block and a time record.
    EXPECT_EQ(after.substr(before.size(), 27), std::string("zNTMK2  W228GPS0000  1    \n"));
    EXPECT_EQ(after.size() - before.size(), 18u * 27u);
    EXPECT_EQ(after[after.size() - 27], '*');
}

// A damaged map-point record counts for nothing: it neither widens the extent nor counts as a position, the way
// the rebuild leaves it out (an exponent beyond the field once passed here as 500001 and was rebuilt as 5.0e13).
TEST_F(DataFileAppendTest, DamagedMapPointRecordsAreLeftOutOfTheExtentAndTheCount)
{
    struct Case {
        const char *record;
        int count;
        double maxX;
    };
    const Case cases[] = {
        {"{g    500012.000", 2, 500012.0},     // whole: the second set counts
        {"{g50001200000000e-5", 1, 500011.0},  // characters beyond the field's width
        {"{g    500012.000  9", 1, 500011.0},
        {"{g   500012.0x00", 1, 500011.0},
        {"{g   5000.12.000", 1, 500011.0},
        {"{g              ", 1, 500011.0},
    };
    for (const Case &c : cases) {
        FileParts f;
        f.data.push_back("{e    500010.000");
        f.data.push_back("{f   5400010.000");
        f.data.push_back(c.record);
        // The set's last record damaged the same way when the third one is, so that the set does not count.
        std::string last = "{h   5400011.000";
        if (c.count == 1) last = std::string("{h") + std::string(c.record).substr(2);
        f.data.push_back(last);
        WriteFileBytes(DataPath("damaged.T61"), f.Bytes());
        PlatformClearDialogScripts();
        PlatformAnswerDialog(L"MESSAGEOK", 1, true);
        EXPECT_EQ(AppendTo("damaged.T61"), DATAFILE_APPENDED) << c.record;
        EXPECT_EQ(nGpsPositionCount.load(), c.count) << c.record;
        EXPECT_DOUBLE_EQ(dExtentMaxX, c.maxX) << c.record;
        EXPECT_DOUBLE_EQ(dExtentMaxY, 5400011.0) << c.record;
        CloseDataFile();
    }
}

struct Mismatch {
    const char *name;
    void (*change)(FileParts &);  // the file's side
    void (*settings)();           // the program's side
    const wchar_t *text;
};

void PrintTo(const Mismatch &m, std::ostream *os) { *os << m.name; }

void NoChange(FileParts &) {}
void NoSettings() {}

const Mismatch kMismatches[] = {
    {"FormatOfVersionOne", [](FileParts &f) { f.r1 = "ZNTMK2  W128GPS0000  1"; }, NoSettings,
     L"Append file option is not avaiable\r\nfor files created with Version 1.xx\r\nThe file will be closed."},
    {"InstrumentState", [](FileParts &f) { f.r1 = "ZNTMK2  W228GPS0000  0"; }, NoSettings,
     L" EM61-MK2 in the file: DISABLED\r\n Selected EM61-MK2: ENABLED\r\n Please adjust the configuration. "},
    {"RecordTwoKind", [](FileParts &f) { f.r2 = "X261209_000  0.200     0"; }, NoSettings,
     L"Invalid File Format.\r\nFile Record # 2 invalid.\r\nThe file will be closed."},
    {"RecordFourKind", [](FileParts &f) { f.r4 = "L    500123.456 33"; }, NoSettings,
     L"Invalid File Format.\r\nFile Record # 4 invalid.\r\nThe file will be closed."},
    {"SensorSize", [](FileParts &f) { f.r1 = "ZNTMK2  W228GPS0200  1"; }, NoSettings,
     L" Sensor Size in the file:  1 x 1 m\r\n Selected Sensor Size:  1 x 0.5 m\r\n Please adjust the configuration. "},
    {"SensorSizeOutsideItsTable", [](FileParts &f) { f.r1 = "ZNTMK2  W228GPS0700  1"; }, NoSettings,
     L"Invalid File Format.\r\nFile Record # 1 invalid.\r\nThe file will be closed."},
    {"Em61Mk2Type", [](FileParts &f) { f.r1 = "ZNTMK2  W228GPS0001  1"; }, NoSettings,
     L" EM61-MK2 Type in the file:  High Power\r\n Selected EM61-MK2 Type:  Standard\r\n Please adjust the "
     L"configuration. "},
    {"GpsDisabledInTheFile", [](FileParts &f) { f.r3 = "G  0.000  0.000170010"; }, NoSettings,
     L" GPS state in the file: DISABLED\r\n Selected GPS state: ENABLED\r\n Please adjust the configuration. "},
    {"GpsDisabledInTheProgram", NoChange, [] { bGpsEnabled = 0; },
     L" GPS state in the file: ENABLED\r\n Selected GPS state: DISABLED \r\n Please adjust the configuration. "},
    {"NoValidPosition", NoChange, [] { bGpsPositionValid = 0; },
     L"Valid GPS position must be \r\nreceived to append file.\r\nCheck settings and GPS performance."},
    {"MapUnits", [](FileParts &f) { f.r1 = "ZNTMK2  W228GPS1000  1"; }, NoSettings,
     L" Map units in the file:  Feet\r\n  Select the same units in the program"},
    {"AntennaOffsets", [](FileParts &f) { f.r3 = "G  0.010  0.000170011"; }, NoSettings,
     L" GPS antenna offsets in the file: \r\n  X=0.01 Y=0.00\r\nGPS antenna offsets specified: \r\n  X=0.00 "
     L"Y=0.00\r\nPlease adjust offsets or create the new data file. "},
    {"GpsFormat", [](FileParts &f) { f.r3 = "G  0.000  0.000170021"; }, NoSettings,
     L"GPS NMEA Data in the file: POS\r\nSelected in the program: GGA\r\nPlease select POS\r\nto append file."},
    {"GpsFormatOutsideItsTable", [](FileParts &f) { f.r3 = "G  0.000  0.000170091"; }, NoSettings,
     L"Invalid File Format.\r\nFile Record # 3 invalid.\r\nThe file will be closed."},
    {"ZoneTooFar", [](FileParts &f) { f.r4 = "G    500123.456 30"; }, NoSettings,
     L"Distance between gps current position and position\r\nin the file is greater than 6 degrees "
     L"longitude.\r\nTherefore the program cannot append this file.\r\nThe file will be closed."},
    {"MapTooSmall", [](FileParts &f) { f.data.push_back("{a    600000.000"); }, NoSettings,
     L"Map Size too small to accommodate the data file.\r\nPlease increase map size in Map Size option\r\nthen "
     L"select the file again"},
};

class DataFileMismatchTest : public DataFileAppendTest, public ::testing::WithParamInterface<Mismatch> {};

TEST_P(DataFileMismatchTest, RefusedWithItsTextAndLeftAsItWas)
{
    FileParts f;
    GetParam().change(f);
    GetParam().settings();
    std::string before = f.Bytes();
    WriteFileBytes(DataPath("old.T61"), before);
    ExpectRefused("old.T61", before, GetParam().text);
}

// A file that ends inside a record and is not one this program wrote (its header or its records' length do not
// check out), or one it wrote with a line someone added after its last record, is refused and left exactly as it is.
struct CutFile {
    const char *name;
    std::string bytes;
};
void PrintTo(const CutFile &c, std::ostream *os) { *os << c.name; }

class DataFileCutInsideARecordTest : public DataFileAppendTest, public ::testing::WithParamInterface<CutFile> {};

TEST_P(DataFileCutInsideARecordTest, FileNotFromThisProgramIsRefusedAsItIs)
{
    WriteFileBytes(DataPath("cut.T61"), GetParam().bytes);
    ExpectRefused("cut.T61", GetParam().bytes,
                  L"Data file length does not fit\r\nits record length.\r\nFile was not changed.");
}

INSTANTIATE_TEST_SUITE_P(
    Files, DataFileCutInsideARecordTest,
    ::testing::Values(
        CutFile{"ForeignText", Rec("Some other program's text") + Rec("with two lines of it") + "and a thi"},
        CutFile{"OwnTagOtherRecordLength",
                Rec("ZNTMK2  W228GPS0000  1", 26) + Rec("H261209_000  0.200     0", 26) + "G  0.000"},
        CutFile{"OwnTagLastRecordWithoutItsLineFeed", FileParts().Bytes() + std::string(26, 'x') + "{a    5000"},
        CutFile{"PartOfAHeaderRecordOnly", "ZNTMK2  W228GPS"},
        CutFile{"NothingButNuls", std::string(3 * 27 + 10, '\0')},
        // A line someone added to a finished survey with a text editor is no part record a cut left.
        CutFile{"OwnFileWithANoteAfterItsLastRecord", FileParts().Bytes() + "checked 12 Dec\r\n"},
        CutFile{"OwnFileWithANoteEndingInALineFeed", FileParts().Bytes() + "ok\n"},
        CutFile{"OwnFileWithANoteEndingInACarriageReturn", FileParts().Bytes() + "ok\r"}),
    [](const ::testing::TestParamInfo<CutFile> &i) { return std::string(i.param.name); });

// What a power cut may leave after the last record of a file this program wrote (all-NUL records, a part record) is
// cut only once the checks accept the file: an append they refuse leaves the file exactly as it was.
class DataFileRefusedTailTest : public DataFileAppendTest, public ::testing::WithParamInterface<CutFile> {};

TEST_P(DataFileRefusedTailTest, RefusedAppendLeavesWhatFollowsTheLastRecord)
{
    const std::string before = FileParts().Bytes() + GetParam().bytes;
    WriteFileBytes(DataPath("tail.T61"), before);
    nGpsFormat = 2;
    ExpectRefused("tail.T61", before,
                  L"GPS NMEA Data in the file: GGA\r\nSelected in the program: POS\r\nPlease select GGA\r\nto "
                  L"append file.");
}

INSTANTIATE_TEST_SUITE_P(
    Tails, DataFileRefusedTailTest,
    ::testing::Values(CutFile{"NulRecords", std::string(3 * 27, '\0')},
                      CutFile{"NulRecordsAndAPartRecord", std::string(2 * 27 + 19, '\0')},
                      CutFile{"PartRecord", "{a    5000"}),
    [](const ::testing::TestParamInfo<CutFile> &i) { return std::string(i.param.name); });

// The same file accepted: the part record and the all-NUL records before it are cut, and the appended block
// follows the last record.
TEST_P(DataFileRefusedTailTest, AcceptedAppendFollowsTheLastRecord)
{
    const std::string records = FileParts().Bytes();
    WriteFileBytes(DataPath("tail.T61"), records + GetParam().bytes);
    EXPECT_EQ(AppendTo("tail.T61"), DATAFILE_APPENDED);
    CloseDataFile();
    const std::string after = ReadFileBytes(DataPath("tail.T61"));
    EXPECT_EQ(after.substr(0, records.size()), records);
    EXPECT_EQ(after.size(), records.size() + 18u * 27u);
    EXPECT_EQ(after.substr(records.size(), 27), std::string("zNTMK2  W228GPS0000  1    \n"));
}

INSTANTIATE_TEST_SUITE_P(Checks, DataFileMismatchTest, ::testing::ValuesIn(kMismatches),
                         [](const ::testing::TestParamInfo<Mismatch> &i) { return std::string(i.param.name); });

TEST_F(DataFileAppendTest, OffsetsCloserThanOneCentimetrePass)
{
    FileParts f;
    f.r3 = "G  0.004  0.000170011";
    WriteFileBytes(DataPath("old.T61"), f.Bytes());
    EXPECT_EQ(AppendTo("old.T61"), DATAFILE_APPENDED);
}

TEST_F(DataFileAppendTest, Em38BuildRefusesAnEm38Mk2File)
{
    Build(INSTRUMENT_EM38, 0);
    bInstrumentEnabled = 1;
    bGpsEnabled = 1;
    bGpsPositionValid = 1;
    std::string before = Rec("ZNT38MK2W229GPS00002 1") + Rec("H261209_000  0.200     0") +
                         Rec("G  0.000  0.000 70011") + Rec("G    500123.456 33") + Rec("G   5401234.500");
    WriteFileBytes(DataPath("mk2.T38"), before);
    ExpectRefused("mk2.T38", before, L"Invalid File Format.\r\nFile Record # 1 invalid.\r\nThe file will be closed.");
}

TEST_F(DataFileAppendTest, Em38BuildAppendsToAnEm38File)
{
    Build(INSTRUMENT_EM38, 0);
    PlainLine();
    bInstrumentEnabled = 1;
    bGpsEnabled = 1;
    bGpsPositionValid = 1;
    nGpsFormat = 1;
    nMapUnits = nDipoleMode = nComponent = nEm31Type = 0;
    dGpsOffsetX = dGpsOffsetY = 0.0;
    nUtmZoneFirstFix = 33;
    std::string before = Rec("ZNT38   W215GPS00000 1") + Rec("H261209_000  0.200     0") +
                         Rec("G  0.000  0.000 70011") + Rec("G    500123.456 33") + Rec("G   5401234.500");
    WriteFileBytes(DataPath("em38.T38"), before);
    EXPECT_EQ(AppendTo("em38.T38"), DATAFILE_APPENDED);
    CloseDataFile();
    EXPECT_EQ(ReadFileBytes(DataPath("em38.T38")).substr(before.size(), 9), "zNT38   W");
}

// The EM34-3, EM38-4 and CS-21 have no append check; the extent check still wants a position to place the file.
TEST_F(DataFileAppendTest, InstrumentsWithoutACheckNeedAValidPositionForTheExtent)
{
    Build(INSTRUMENT_EM384, 0);
    bGpsEnabled = 1;
    bGpsPositionValid = 0;
    std::string before = Rec("ZNT384  W100GPS000011122", 47) + Rec("H261209_000  0.100     0", 47);
    WriteFileBytes(DataPath("em384.38A"), before);
    ExpectRefused("em384.38A", before,
                  L"Valid GPS position must be \r\nreceived to append file.\r\nCheck settings and GPS performance.");
}

TEST_F(DataFileAppendTest, Em34FileIsAcceptedByItsTag)
{
    Build(INSTRUMENT_EM34, 0);
    PlainLine();
    bGpsEnabled = 1;
    bGpsPositionValid = 1;
    std::string before = Rec("ZNT343  W214GPS00000 1") + Rec("{a    500001.000") + Rec("{b   5400001.000") +
                         Rec("{c    500001.000") + Rec("{d   5400001.000");
    WriteFileBytes(DataPath("em34.T34"), before);
    EXPECT_EQ(AppendTo("em34.T34"), DATAFILE_APPENDED);
    EXPECT_EQ(nGpsPositionCount.load(), 1);
    CloseDataFile();
    EXPECT_EQ(ReadFileBytes(DataPath("em34.T34")).substr(before.size(), 9), "zNT343  W");
}

// A file that holds no record (empty, or nothing but the all-NUL records a power cut left) is started as a new file:
// the new-file header and opening block; the next File with that name appends to it as to any file of this program.
struct EmptyFile {
    const char *name;
    int nType;
    int nNulRecords;
};
void PrintTo(const EmptyFile &e, std::ostream *os) { *os << e.name; }

class DataFileWithoutRecordsTest : public DataFileAppendTest, public ::testing::WithParamInterface<EmptyFile> {};

TEST_P(DataFileWithoutRecordsTest, IsStartedAsANewFileAndThenAppendedTo)
{
    Build(GetParam().nType, 0);
    ZanthMapSettings();
    const int L = DataRecordBytes();
    const std::string name = std::string("empty.") + (GetParam().nType == INSTRUMENT_CS21 ? "R21" : "T61");
    const std::string path = DataPath(name.c_str());
    WriteFileBytes(path, std::string((size_t)(GetParam().nNulRecords * L), '\0'));

    EXPECT_EQ(AppendTo(name), DATAFILE_NEW);
    CloseDataFile();
    const std::string first = ReadFileBytes(path);
    ASSERT_GE(first.size(), (size_t)L);
    EXPECT_EQ(first.size() % (size_t)L, 0u);
    EXPECT_EQ(first.substr(0, 4), "ZNT" + std::string(GetParam().nType == INSTRUMENT_CS21 ? "C" : "M"));
    EXPECT_EQ(std::count(first.begin(), first.end(), '\0'), 0);

    PlatformClearShownDialogs();
    EXPECT_EQ(AppendTo(name), DATAFILE_APPENDED);
    CloseDataFile();
    // Neither refused nor taken over as a file of another program.
    for (const ShownDialog &d : MessageBoxesShown()) {
        EXPECT_NE(d.caption, L"WARNING");
        EXPECT_EQ(d.text.find(L"File not from"), std::wstring::npos);
    }
    const std::string second = ReadFileBytes(path);
    ASSERT_EQ(second.size(), 2 * first.size());
    EXPECT_EQ(second.substr(0, first.size()), first);
    // The appended block: the same header, its first letter in lower case.
    EXPECT_EQ(second[first.size()], 'z');
    EXPECT_EQ(second.substr(first.size() + 1, (size_t)L - 1), first.substr(1, (size_t)L - 1));
}

INSTANTIATE_TEST_SUITE_P(Files, DataFileWithoutRecordsTest,
                         ::testing::Values(EmptyFile{"Em61Mk2Empty", INSTRUMENT_EM61MK2, 0},
                                           EmptyFile{"Em61Mk2AllNul", INSTRUMENT_EM61MK2, 5},
                                           EmptyFile{"Cs21Empty", INSTRUMENT_CS21, 0},
                                           EmptyFile{"Cs21AllNulBeyondOneScanBlock", INSTRUMENT_CS21, 4097}),
                         [](const ::testing::TestParamInfo<EmptyFile> &i) { return std::string(i.param.name); });

TEST_F(DataFileAppendTest, ForeignFileIsTakenOverAndTheOperatorTold)
{
    std::string before = Rec("Some other program's text") + Rec("with two lines of it");
    WriteFileBytes(DataPath("other.T61"), before);
    PlatformScriptFileChooser(L"C:\\data\\other.T61");
    int result = CreateDataFileDialog(nullptr);
    EXPECT_EQ(result, -1);
    EXPECT_NE(hDataFile.load(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(nRecordingState, -1);
    EXPECT_EQ(CompleteDataFileOpen(nullptr, result), DATAFILE_TAKEN_OVER);
    std::vector<ShownDialog> boxes = MessageBoxesShown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"INFORMATION");
    EXPECT_EQ(boxes[0].text, L"File not from Zanth61MK2 program");
    CloseDataFile();
    std::string after = ReadFileBytes(DataPath("other.T61"));
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(after.substr(before.size(), 27), std::string("ZNTMK2  W228GPS0000  1    \n"));
}

TEST_F(DataFileAppendTest, PositionLimitRefusesTheFileAndTheProgramGoesOn)
{
    FileParts f;
    f.data.push_back("{e    500012.000");
    f.data.push_back("{f   5400012.000");
    f.data.push_back("{g    500013.000");
    f.data.push_back("{h   5400013.000");
    nMaxGpsPositions = 2;
    std::string before = f.Bytes();
    WriteFileBytes(DataPath("full.T61"), before);
    PlatformClearShownDialogs();
    EXPECT_EQ(AppendTo("full.T61"), DATAFILE_NOT_OPEN);
    std::vector<ShownDialog> boxes = MessageBoxesShown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"INFORMATION");
    EXPECT_EQ(boxes[0].text, L"Number of GPS Positions in the file has reached its maximum");
    EXPECT_EQ(ReadFileBytes(DataPath("full.T61")), before);
}

// A file of the neighbouring zone that does not fit the map is refused by the extent check after the zone check had
// moved the run into the file's zone: the refusal puts everything back. The next file created names the zone its
// positions are in, and the operator's own file of the run's zone is still accepted.
TEST_F(DataFileAppendTest, FileRefusedByTheExtentCheckLeavesZoneOriginAndExtentAsTheyWere)
{
    InitUtmConstants();
    dGpsLatitude = 48.1173;
    dGpsLongitude = 12.3;  // zone 33, 0.3 degrees from zone 32
    int zone = 0;
    double northing = 0, easting = 0;
    LatLonToUtm(dGpsLatitude, dGpsLongitude, &zone, &northing, &easting, 0);
    ASSERT_EQ(zone, 33);
    nUtmZone = nUtmZoneFirstFix = 33;
    dMapOriginX = dFirstFixX = dExtentMinX = dExtentMaxX = easting;
    dMapOriginY = dFirstFixY = dExtentMinY = dExtentMaxY = northing;
    nGpsPositionCount = 0;

    // Zone 32: its positions lie 100 km east of the run's first fix in zone 32, far beyond the map.
    int zone32 = 32;
    double n32 = 0, e32 = 0;
    LatLonToUtm(dGpsLatitude, dGpsLongitude, &zone32, &n32, &e32, 1);
    char rec[40];
    FileParts far;
    far.r4 = "G    500123.456 32";
    far.data.resize(9);
    snprintf(rec, sizeof rec, "{a%14.3f", e32 + 100000.0);
    far.data.push_back(rec);
    snprintf(rec, sizeof rec, "{b%14.3f", n32);
    far.data.push_back(rec);
    std::string before = far.Bytes();
    WriteFileBytes(DataPath("zone32.T61"), before);
    ExpectRefused("zone32.T61", before,
                  L"Map Size too small to accommodate the data file.\r\nPlease increase map size in Map Size "
                  L"option\r\nthen select the file again");
    EXPECT_EQ(nUtmZone, 33);
    EXPECT_EQ(nUtmZoneFirstFix, 33);
    EXPECT_EQ(dMapOriginX, easting);
    EXPECT_EQ(dMapOriginY, northing);
    EXPECT_EQ(dFirstFixX, easting);
    EXPECT_EQ(dFirstFixY, northing);
    EXPECT_EQ(dExtentMinX, easting);
    EXPECT_EQ(dExtentMaxX, easting);
    EXPECT_EQ(dExtentMinY, northing);
    EXPECT_EQ(dExtentMaxY, northing);

    // The operator's own file of zone 33, positions a few metres from the first fix: it fits.
    FileParts own;
    snprintf(rec, sizeof rec, "G%14.3f 33", easting);
    own.r4 = rec;
    own.data.resize(9);
    snprintf(rec, sizeof rec, "{a%14.3f", easting + 5.0);
    own.data.push_back(rec);
    snprintf(rec, sizeof rec, "{b%14.3f", northing + 5.0);
    own.data.push_back(rec);
    snprintf(rec, sizeof rec, "{c%14.3f", easting + 6.0);
    own.data.push_back(rec);
    snprintf(rec, sizeof rec, "{d%14.3f", northing + 6.0);
    own.data.push_back(rec);
    WriteFileBytes(DataPath("own.T61"), own.Bytes());
    PlatformClearShownDialogs();
    EXPECT_EQ(AppendTo("own.T61"), DATAFILE_APPENDED);
    EXPECT_EQ(nGpsPositionCount.load(), 1);
    CloseDataFile();

    // A new file after the refusal: its header names zone 33 and the first fix in zone 33.
    PlatformScriptFileChooser(L"C:\\data\\261209_001");
    ASSERT_EQ(CreateDataFileDialog(nullptr), 0);
    EXPECT_EQ(CompleteDataFileOpen(nullptr, 0), DATAFILE_NEW);
    CloseDataFile();
    std::string created = ReadFileBytes(DataPath("261209_001.T61"));
    ASSERT_GE(created.size(), 5u * 27u);
    char want4[32];
    snprintf(want4, sizeof want4, "G%14.3f 33", easting);
    EXPECT_EQ(created.substr(3 * 27, 18), want4);
}

struct ZoneCase {
    int fileZone, currentZone;
    bool appended;
};

void PrintTo(const ZoneCase &c, std::ostream *os) { *os << "file " << c.fileZone << ", current " << c.currentZone; }

class DataFileZoneTest : public DataFileAppendTest, public ::testing::WithParamInterface<ZoneCase> {};

// A file without positions, so that only the zone decides.
TEST_P(DataFileZoneTest, NeighbouringZoneMovesTheOriginIntoTheFilesZone)
{
    const ZoneCase &c = GetParam();
    FileParts f;
    f.data.resize(9);
    char r4[32];
    snprintf(r4, sizeof r4, "G    500123.456 %02d", c.fileZone);
    f.r4 = r4;
    WriteFileBytes(DataPath("zone.T61"), f.Bytes());
    nUtmZoneFirstFix = c.currentZone;
    nUtmZone = c.currentZone;
    dGpsLatitude = 48.1173;
    dGpsLongitude = 6.0 * c.currentZone - 183.0;
    InitUtmConstants();
    int zone = c.fileZone;
    double northing = 0, easting = 0;
    LatLonToUtm(dGpsLatitude, dGpsLongitude, &zone, &northing, &easting, 1);
    dMapOriginX = 1.0;
    dMapOriginY = 2.0;
    if (c.appended) {
        EXPECT_EQ(AppendTo("zone.T61"), DATAFILE_APPENDED);
        EXPECT_EQ(nUtmZone, c.fileZone);
        EXPECT_DOUBLE_EQ(dMapOriginX, easting);
        EXPECT_DOUBLE_EQ(dMapOriginY, northing);
        // The appended block's header names the zone its positions are in, with the first fix in that zone.
        CloseDataFile();
        std::string after = ReadFileBytes(DataPath("zone.T61"));
        size_t block = f.Bytes().size();
        ASSERT_GE(after.size(), block + 5 * 27);
        char want4[32], want5[32];
        snprintf(want4, sizeof want4, "G%14.3f %02d", easting, c.fileZone);
        snprintf(want5, sizeof want5, "G%14.3f", northing);
        EXPECT_EQ(after.substr(block + 3 * 27, 18), want4);
        EXPECT_EQ(after.substr(block + 4 * 27, 15), want5);
    } else {
        EXPECT_EQ(AppendTo("zone.T61"), DATAFILE_NOT_OPEN);
        EXPECT_EQ(nUtmZone, c.currentZone);
        EXPECT_EQ(dMapOriginX, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, DataFileZoneTest,
                         ::testing::Values(ZoneCase{32, 33, true}, ZoneCase{60, 1, true}, ZoneCase{1, 60, true},
                                           ZoneCase{58, 60, false}, ZoneCase{31, 33, false}));

}  // namespace
