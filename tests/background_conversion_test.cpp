// Background files, pure routines: temporary names, the 38-byte records, ASCII lines and files, data-file kinds,
// sentence gathering, sentence layouts and the antenna offset correction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "background/background_files.h"
#include "background/background_state.h"
#include "core/utm.h"
#include "map/map.h"
#include "map/map_state.h"

namespace {

// A map of 400-pixel tiles, 1 pixel per unit, origin (500000, 5000000): the grid spans about 800 km.
class BackgroundTest : public ::testing::Test {
protected:
    // Every test starts from the same map: tiles 400 pixels square at one pixel per unit, the
    // origin at easting 500000 and northing 5000000, and every background slot empty.
    void SetUp() override
    {
        // UTM constants are set before anything else, since several tests convert latitude and
        // longitude through LatLonToUtm and AsciiPointToMap.
        InitUtmConstants();
        ClearBackgroundSlots();
        nTileWidth = nTileHeight = 400;
        nTileMaxX = nTileMaxY = 399;
        dMapPixelsPerUnit = 1.0;
        dMapOriginX = 500000.0;
        dMapOriginY = 5000000.0;
        // Tile indices 3 to 1996 allow 1994 tiles of 400 units, 797600 units in all: the grid of
        // about 800 km that a point must fall on to count.
        nTileIndexMin = 3;
        nTileIndexMax = 1996;
        // Both extents start collapsed onto the origin, so any accepted point beyond it shows as a
        // wider extent; OnlyPointsOnTheGridWidenTheExtents depends on this.
        dExtentMinX = dExtentMaxX = 500000.0;
        dExtentMinY = dExtentMaxY = 5000000.0;
    }
    // The file count is reset so that slots filled by one test, up to ten in
    // TemporaryNameNeverTakesALoadedSlotsName, are not seen by the next.
    void TearDown() override { nBackgroundFileCount = 0; }
};

// Runs the ASCII converter from an in-memory copy of the text into a string and returns every byte
// written: a run of records, or nothing when no line gives a point or a pen-up.
std::string Convert(const std::string &text, const AsciiBgOptions &opt)
{
    BgSource src;
    BgSourceFromMemory(&src, text.data(), text.size());
    std::string out;
    BgSink sink;
    BgSinkToMemory(&sink, &out);
    ConvertAsciiLines(&src, &sink, opt);
    return out;
}

struct Rec {
    double x, y;
    int n;
    std::string label;
};

// Splits converter output into BG_RECORD_LEN-byte records and decodes each one; the loop stops
// before a partial record, so a short tail fails only the size check and is never read past.
std::vector<Rec> Records(const std::string &bytes)
{
    std::vector<Rec> v;
    EXPECT_EQ(bytes.size() % BG_RECORD_LEN, 0u);
    for (size_t i = 0; i + BG_RECORD_LEN <= bytes.size(); i += BG_RECORD_LEN) {
        Rec r;
        // Eight characters hold the label, at most five characters as the record layout test
        // shows, plus its terminator.
        char label[8];
        ParseBackgroundRecord(bytes.data() + i, &r.x, &r.y, &r.n, label);
        r.label = label;
        v.push_back(r);
    }
    return v;
}

// A temporary name is the bare file name with its fourth-last character removed (the dot of a
// three-letter extension), then '.$' and the slot as two digits: SITE.TXT in slot 1 becomes
// SITETXT.$01.
TEST_F(BackgroundTest, TemporaryNames)
{
    wchar_t name[BACKGROUND_NAME_CHARS];
    struct Case {
        const wchar_t *chosen;
        int slot;
        const wchar_t *expected;
    } cases[] = {
        {L"C:\\DATA\\SITE.TXT", 1, L"SITETXT.$01"},
        {L"D:\\A.XYZ", 2, L"AXYZ.$02"},
        {L"C:\\X\\AB", 0, L"AB.$00"},                // shorter than an extension: nothing removed
        {L"C:\\X\\TRACK.DATA", 3, L"TRACK.ATA.$03"},  // the fourth-last character, whatever it is
        {L"C:\\X\\C:D.TXT", 4, L"C_DTXT.$04"},        // a drive letter inside a name stays in the folder
    };
    for (const Case &c : cases) {
        // The builder returns 1 when it produced a name; a colon left in the bare name comes back
        // as an underscore.
        ASSERT_EQ(BuildBackgroundTempName(c.chosen, c.slot, name, BACKGROUND_NAME_CHARS), 1);
        EXPECT_STREQ(name, c.expected) << c.chosen;
    }
}

TEST_F(BackgroundTest, TemporaryNameNeverTakesALoadedSlotsName)
{
    // Two loaded files; the first removed, the second moved up to slot 0 with its name ...$01.
    nBackgroundFileCount = 1;
    // Slot 0 holds the name that slot 1 would get, only in capitals; the new name is refused and
    // moves on to $02, so the comparison with loaded names ignores case.
    wcscpy(aszBackgroundTempFile[0], L"SITETXT.$01");
    wchar_t name[BACKGROUND_NAME_CHARS];
    ASSERT_EQ(BuildBackgroundTempName(L"C:\\OTHER\\site.txt", 1, name, BACKGROUND_NAME_CHARS), 1);
    EXPECT_STRNE(name, L"SITETXT.$01");
    EXPECT_STREQ(name, L"sitetxt.$02");
    // Every slot held: ten names, all different.
    nBackgroundFileCount = 0;
    // Slot numbers cycle 0, 1, 2, so from the fourth load on the slot's own number is already
    // taken and the builder must step to another; each new name is checked against every name
    // already held.
    for (int i = 0; i < 10; i++) {
        ASSERT_EQ(BuildBackgroundTempName(L"C:\\S.TXT", i % 3, name, BACKGROUND_NAME_CHARS), 1);
        for (int k = 0; k < i; k++) EXPECT_STRNE(name, aszBackgroundTempFile[k]);
        wcscpy(aszBackgroundTempFile[i], name);
        nBackgroundFileCount = i + 1;
    }
}

TEST_F(BackgroundTest, LongNameIsCutToTheSlot)
{
    // A 200-character stem makes the name longer than the slot can take.
    std::wstring chosen = L"C:\\DATA\\" + std::wstring(200, L'N') + L".TXT";
    wchar_t name[BACKGROUND_NAME_CHARS + 4];
    // The buffer has four guard characters past the slot length, each set to '#', so any write
    // beyond the slot shows.
    for (size_t i = 0; i < sizeof name / sizeof name[0]; i++) name[i] = L'#';
    ASSERT_EQ(BuildBackgroundTempName(chosen.c_str(), 7, name, BACKGROUND_NAME_CHARS), 1);
    // The cut falls in the stem: the name fills the slot less its terminator and still ends in the
    // slot suffix.
    EXPECT_EQ(wcslen(name), (size_t)BACKGROUND_NAME_CHARS - 1);
    EXPECT_EQ(std::wstring(name).substr(wcslen(name) - 4), L".$07");
    EXPECT_EQ(name[BACKGROUND_NAME_CHARS], L'#') << "nothing written past the slot name";
    wchar_t display[BACKGROUND_NAME_CHARS];
    // The name shown to the user is cut to the same length by CopyBoundedName.
    CopyBoundedName(display, BACKGROUND_NAME_CHARS, BareFileName(chosen.c_str()));
    EXPECT_EQ(wcslen(display), (size_t)BACKGROUND_NAME_CHARS - 1);
}

TEST_F(BackgroundTest, RecordLayoutAndReadBack)
{
    struct Case {
        double x, y;
        int n;
        const char *label;
        const char *expected;
    } cases[] = {
        {500123.25, 5000456.5, 2, "L1", "    500123.250,   5000456.500,2,L1   \n"},
        {1.0, 2.0, 7, "ABCDEFG", "         1.000,         2.000,5,ABCDE\n"},
        {-99999.0, -99999.0, 0, nullptr, "    -99999.000,    -99999.000,0,     \n"},
        {9999999999.999, 0.0, 0, "", "9999999999.999,         0.000,0,     \n"},
    };
    for (const Case &c : cases) {
        char rec[BG_RECORD_LEN + 1];
        // FormatBackgroundRecord returns 1 once the values fit; the refused values below return 0.
        ASSERT_EQ(FormatBackgroundRecord(rec, c.x, c.y, c.n, c.label), 1) << c.expected;
        EXPECT_EQ(std::string(rec, BG_RECORD_LEN), c.expected);
        EXPECT_EQ(rec[37], '\n');
        double x, y;
        int n;
        char label[8];
        ParseBackgroundRecord(rec, &x, &y, &n, label);
        // The easting comes back rounded to thousandths, the field's three decimals; the northings
        // here need no rounding.
        EXPECT_DOUBLE_EQ(x, std::round(c.x * 1000) / 1000);
        EXPECT_DOUBLE_EQ(y, c.y);
        // The count reads back clamped to 5 and the label cut to its first five characters; a null
        // label reads back empty.
        EXPECT_EQ(n, std::min(c.n, 5));
        EXPECT_EQ(std::string(label), std::string(c.label ? c.label : "").substr(0, 5));
    }
    char rec[BG_RECORD_LEN + 1];
    // A pen-up record holds -99999 in both fields and count 0; n starts at 9 to show that the
    // parse writes it.
    FormatPenUpRecord(rec);
    double x, y;
    int n = 9;
    char label[8];
    ParseBackgroundRecord(rec, &x, &y, &n, label);
    EXPECT_EQ(x, -99999.0);
    EXPECT_EQ(y, -99999.0);
    EXPECT_EQ(n, 0);
    // Values that would not fit the 14-character field or are no numbers.
    for (double bad : {1e10, -1e9 - 1, 1e12, (double)NAN, (double)INFINITY})
        EXPECT_EQ(FormatBackgroundRecord(rec, bad, 1.0, 0, nullptr), 0) << bad;
}

// The coordinate fields are read as TextToDouble reads them, to the last bit, whatever they hold.
TEST_F(BackgroundTest, RecordFieldsReadExactlyAsText)
{
    // Odd fields as well as plain ones: signs, exponents, letters, blanks, a tab, bare points and
    // 15 or 16 digits, which the resize below cuts to 14.
    std::vector<std::string> fields = {"    500123.250", "  -5000456.501", "         0.000", "        -0.000",
                                       "     -99999.000", "9999999999.999", "999999999999999", "1234567890123456",
                                       "   +12.5      ", "  1.5e3       ", "      abc     ", "              ",
                                       "\t     12.125  ", "  .5          ", "  7.          ", "  -           ",
                                       "  12..5       ", "0.000000000001"};
    // Values as the converters write them, over the whole range of a field.
    unsigned seed = 12345;
    // 20000 values from a linear congruential generator cover the magnitudes converter output can
    // reach.
    for (int i = 0; i < 20000; i++) {
        seed = seed * 1103515245u + 12345u;
        // The top 24 bits of the seed over 2^24 give a fraction in [0, 1); less 0.5 and times
        // 10^(i % 11), the value lies within ±5e9, for example within ±0.5 when i is 0.
        const double v = ((double)(seed >> 8) / (1 << 24) - 0.5) * std::pow(10.0, i % 11);
        char text[32];
        snprintf(text, sizeof text, "%14.3f", v);
        fields.push_back(text);
    }
    for (const std::string &field : fields) {
        char rec[BG_RECORD_LEN + 1];
        std::string x = field;
        // Each field is padded with blanks or cut to exactly 14 characters, so the record keeps
        // its 38-byte layout.
        x.resize(14, ' ');
        snprintf(rec, sizeof rec, "%s,%s,0,     \n", x.c_str(), x.c_str());
        double dX = 1, dY = 1;
        // Count and label outputs are null: the parse accepts this and fills only the coordinates.
        ParseBackgroundRecord(rec, &dX, &dY, nullptr, nullptr);
        const double dText = TextToDouble(x.c_str());
        // Bytes are compared, not values, so the sign of a zero and any NaN must match bit for
        // bit.
        EXPECT_EQ(std::memcmp(&dX, &dText, sizeof dX), 0) << "[" << x << "] " << dX << " " << dText;
        EXPECT_EQ(std::memcmp(&dY, &dText, sizeof dY), 0) << "[" << x << "]";
    }
}

// Blank delimiter with runs of blanks and a CR/LF end: the first column becomes the record's
// easting, the second its northing and the third the label, whose length 2 becomes the count.
TEST_F(BackgroundTest, AsciiBlankDelimiterExampleWithLabel)
{
    AsciiBgOptions opt;
    opt.nFileType = 2;
    opt.nDelimiter = 0;
    opt.nColumnX = 1;
    opt.nColumnY = 0;
    opt.nColumnLabel = 2;
    opt.nCoordType = 1;
    std::vector<Rec> r = Records(Convert("  100.5    200.7   L1\r\n", opt));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_DOUBLE_EQ(r[0].x, 100.5);
    EXPECT_DOUBLE_EQ(r[0].y, 200.7);
    EXPECT_EQ(r[0].n, 2);
    EXPECT_EQ(r[0].label, "L1");
}

TEST_F(BackgroundTest, AsciiLineKinds)
{
    AsciiBgOptions opt;  // comma, northing column 2, easting column 1, UTM metres, no labels
    struct Case {
        const char *line;
        int kind;
    } cases[] = {
        {"/ a comment,1,2", 0},
        {"", 0},
        {"B", 2},
        {"b 500000,5000000", 2},  // a pen-up with coordinates is only a pen-up
        {"500000,5000000", 1},
        {"500000,5e6", 0},         // an exponent
        {"500000,abc", 0},
        {"500000", 0},             // a missing column
        {"1000000000000,5000000", 0},  // beyond the record's field
        {" 500000 , 5000000 ", 1},
    };
    // A return of 0 means the line is skipped, 1 that it gave a point and 2 a pen-up; lines
    // starting with '/' are comments, and B or b is a pen-up whatever follows it.
    for (const Case &c : cases) {
        char line[256];
        strcpy(line, c.line);
        char rec[BG_RECORD_LEN + 1];
        EXPECT_EQ(ConvertAsciiBackgroundLine(line, opt, rec, nullptr, nullptr), c.kind) << c.line;
    }
    // With labels on, a label longer than five is cut and counted 5, blanks around a label are
    // dropped, and a line without the label column still gives its point with count 0.
    opt.nFileType = 2;
    opt.nColumnLabel = 2;
    std::vector<Rec> r = Records(Convert("1,2,ABCDEFG\n3,4\n5,6,  XY  \n", opt));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].label, "ABCDE");
    EXPECT_EQ(r[0].n, 5);
    EXPECT_EQ(r[1].n, 0);  // the label column missing on this line
    EXPECT_EQ(r[2].label, "XY");
}

TEST_F(BackgroundTest, AsciiUnitTable)
{
    // Feet and US survey feet in metres; by the expected values, coordinate types 0 to 3 read
    // latitude and longitude, metres, feet and US survey feet, and map units 0 to 2 are metres,
    // feet and US survey feet.
    const double ft = 0.3048, us = 0.304800609601219;
    int zone = 0;
    double n0, e0;
    // The reference for the geodetic rows; LatLonToUtm gives the northing before the easting.
    LatLonToUtm(45.5, -75.5, &zone, &n0, &e0, 0);
    struct Case {
        int coord, map;
        double a, b;
        double e, n;
    } cases[] = {
        {0, 0, 45.5, -75.5, e0, n0},
        {0, 1, 45.5, -75.5, e0 / ft, n0 / ft},
        {0, 2, 45.5, -75.5, e0 / us, n0 / us},
        {1, 0, 2000.0, 1000.0, 1000.0, 2000.0},
        {1, 1, 2000.0, 1000.0, 1000.0 / ft, 2000.0 / ft},
        {1, 2, 2000.0, 1000.0, 1000.0 / us, 2000.0 / us},
        {2, 0, 2000.0, 1000.0, 1000.0 * ft, 2000.0 * ft},
        {2, 1, 2000.0, 1000.0, 1000.0, 2000.0},
        {2, 2, 2000.0, 1000.0, 1000.0 * ft / us, 2000.0 * ft / us},
        {3, 0, 2000.0, 1000.0, 1000.0 * us, 2000.0 * us},
        {3, 1, 2000.0, 1000.0, 1000.0 * us / ft, 2000.0 * us / ft},  // the exact ratio
        {3, 2, 2000.0, 1000.0, 1000.0, 2000.0},
    };
    // The first value passed is the latitude or northing, the second the longitude or easting;
    // 2000 US survey feet into feet is 2000 × 0.304800609601219 / 0.3048 ≈ 2000.004000008.
    for (const Case &c : cases) {
        AsciiBgOptions opt;
        opt.nCoordType = c.coord;
        opt.nMapUnits = c.map;
        double e, n;
        ASSERT_EQ(AsciiPointToMap(c.a, c.b, opt, &e, &n), 1);
        // Tolerances are relative: one part in 10^9 of the expected value.
        EXPECT_NEAR(e, c.e, 1e-9 * std::fabs(c.e)) << c.coord << "/" << c.map;
        EXPECT_NEAR(n, c.n, 1e-9 * std::fabs(c.n)) << c.coord << "/" << c.map;
    }
    // US survey feet into feet differ from the old divisor by far more than the record's millimetre.
    AsciiBgOptions opt;
    opt.nCoordType = 3;
    opt.nMapUnits = 1;
    double e, n;
    // 16000000 US survey feet give 16000032.000064 feet, while dividing by 0.99999803149994 gives
    // about 16000031.496: some 0.5 feet apart, against the record's 0.001.
    AsciiPointToMap(16000000.0, 1000000.0, opt, &e, &n);
    EXPECT_GT(std::fabs(n - 16000000.0 / 0.99999803149994), 0.01);
    // Geodetic points outside the globe.
    opt.nCoordType = 0;
    // A latitude beyond 90, a longitude beyond 180 or a NaN makes the conversion return 0.
    EXPECT_EQ(AsciiPointToMap(90.5, 10.0, opt, &e, &n), 0);
    EXPECT_EQ(AsciiPointToMap(45.0, 180.5, opt, &e, &n), 0);
    EXPECT_EQ(AsciiPointToMap(NAN, 10.0, opt, &e, &n), 0);
}

TEST_F(BackgroundTest, GeodeticPointsAcrossAZoneBorderUseTheSurveysZone)
{
    AsciiBgOptions opt;
    opt.nCoordType = 0;
    // The zone given in the options is used for every point: zone 18 ends at 72 W, so the point
    // just east of that meridian is still projected in zone 18.
    opt.nZone = 18;  // the survey's first fix west of -72
    double eWest, nWest, eEast, nEast;
    ASSERT_EQ(AsciiPointToMap(45.0, -72.0001, opt, &eWest, &nWest), 1);
    ASSERT_EQ(AsciiPointToMap(45.0, -71.9999, opt, &eEast, &nEast), 1);
    // 0.0002 degrees of longitude at 45 N is 0.0002 × 111320 × cos 45° ≈ 15.7 m; a point projected
    // in zone 19 would lie hundreds of kilometres away.
    EXPECT_NEAR(eEast - eWest, 15.7, 0.5) << "about 16 m apart, not hundreds of kilometres";
    EXPECT_NEAR(nEast, nWest, 1.0);  // the meridians converge 3 degrees off the centre
}

// CR/LF, LF and a missing last line end give the same three records, two points and a pen-up;
// comments and blank lines write nothing.
TEST_F(BackgroundTest, AsciiFilesLineEndsAndLongLines)
{
    AsciiBgOptions opt;
    const std::string crlf = "500000,5000000\r\n/ x\r\nB\r\n500010,5000020\r\n";
    const std::string lf = "500000,5000000\n/ x\nB\n500010,5000020\n";
    const std::string noEnd = "500000,5000000\n/ x\nB\n500010,5000020";
    const std::string a = Convert(crlf, opt);
    EXPECT_EQ(a.size(), 3u * BG_RECORD_LEN);
    EXPECT_EQ(Convert(lf, opt), a);
    EXPECT_EQ(Convert(noEnd, opt), a);
    EXPECT_EQ(Convert("/ only\r\n/ comments\r\n\r\n", opt), "");
    // A line of 300 characters: cut to 255, the rest dropped, the next line read as usual.
    std::string longLine = "500001,5000001," + std::string(286, 'x') + "\n500002,5000002\n";
    // The line has 301 characters: cut to 255 it still holds both coordinates, and its tail is not
    // read as a line of its own.
    std::vector<Rec> r = Records(Convert(longLine, opt));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_DOUBLE_EQ(r[0].x, 500001.0);
    EXPECT_DOUBLE_EQ(r[1].y, 5000002.0);
}

TEST_F(BackgroundTest, OnlyPointsOnTheGridWidenTheExtents)
{
    AsciiBgOptions opt;
    // The second point lies about 900000 km east, far off the 800 km grid, so only the first point
    // moves the extents.
    Convert("500100,5000200\n900000000,5000000\n", opt);
    EXPECT_DOUBLE_EQ(dExtentMaxX, 500100.0);
    EXPECT_DOUBLE_EQ(dExtentMaxY, 5000200.0);
}

// The first 8 bytes name the kind: 0 for EM or XPRO, 1 for BV, 2 for JIXMK2, 3 for ZNTMK2 and -1
// for anything else; the record length is the offset of the first line feed plus one, e.g. 8 + 18
// + 1 = 27, and only a line feed within the first 36 bytes counts.
TEST_F(BackgroundTest, DataFileKinds)
{
    struct Case {
        std::string bytes;
        int kind, len;
    } cases[] = {
        {"EMJIX   " + std::string(18, ' ') + "\n", 0, 27},  // "EM" and "JIX": the first magic wins
        {"XPRO    " + std::string(10, ' ') + "\n", 0, 19},
        {"BV      " + std::string(10, ' ') + "\n", 1, 19},
        {"JIXMK2  " + std::string(18, ' ') + "\n", 2, 27},
        {"ZNTMK2  " + std::string(18, ' ') + "\n", 3, 27},
        {"QQQQQQQQ" + std::string(18, ' ') + "\n", -1, 0},
        {"ZN" + std::string(40, ' ') + "\n", -1, 0},  // no line feed within 36 bytes
        {"ZN\n", -1, 0},                             // fewer than 8 bytes
        {"Z\0ZN    \n", -1, 0},                       // text ends at the zero byte
    };
    for (const Case &c : cases) {
        BgSource src;
        std::string bytes = c.bytes;
        // The literal with a zero byte reaches the case as just "Z", whose index 1 is its
        // terminating zero; the nine bytes are rebuilt here with an explicit length.
        if (c.bytes[1] == 0) bytes = std::string("Z\0ZN    \n", 9);
        BgSourceFromMemory(&src, bytes.data(), bytes.size());
        DataBgInfo info;
        EXPECT_EQ(IdentifyDataFileKind(&src, &info), c.kind) << c.bytes;
        if (c.kind >= 0) {
            EXPECT_EQ(info.nRecordLen, c.len);
        }
        // bCorrection is 1 only for kinds 2 and 3, and 0 for a refused file too.
        EXPECT_EQ(info.bCorrection, c.kind >= 2 ? 1 : 0);
    }
}

// An '@' record starts a sentence, '#' records add to it and '!' completes it, each marker itself
// dropped; a '?' or '"' record throws the open sentence away, '#' with nothing open is ignored, a
// second '@' starts over, and a '!' with nothing open completes nothing.
TEST_F(BackgroundTest, SentenceGathering)
{
    struct Case {
        std::vector<std::string> records;
        std::vector<std::string> sentences;
    } cases[] = {
        {{"@$GPGGA,1", "#23,45", "#67,89", "!000001"}, {"$GPGGA,123,4567,89"}},
        {{"@$GPGGA,1", "#23", "?", "#45", "!000001", "@$X", "!"}, {"$X"}},
        {{"@$A", "\"", "!"}, {}},
        {{"#no start", "!"}, {}},
        {{"@$A", "@$B", "#C", "!"}, {"$BC"}},
        {{"@$A", "!", "!"}, {"$A"}},
    };
    for (const Case &c : cases) {
        SentenceGatherer g;
        std::vector<std::string> got;
        for (const std::string &r : c.records)
            if (FeedSentenceRecord(&g, r.data(), (int)r.size())) got.push_back(g.szText);
        EXPECT_EQ(got, c.sentences) << c.records.front();
    }
    // A sentence longer than any is dropped, never overrun.
    SentenceGatherer g;
    // Forty pieces of 30 characters make 1200, more than the gatherer holds, so its '!' must
    // report nothing.
    std::string piece = "#" + std::string(30, 'x');
    FeedSentenceRecord(&g, "@$", 2);
    for (int i = 0; i < 40; i++) FeedSentenceRecord(&g, piece.data(), (int)piece.size());
    EXPECT_EQ(FeedSentenceRecord(&g, "!", 1), 0);
}

TEST_F(BackgroundTest, SentenceLayouts)
{
    int zone = 0;
    double n0, e0;
    LatLonToUtm(45.5, -75.5, &zone, &n0, &e0, 0);
    struct Case {
        int kind;
        char format, unit;
        const char *sentence;
        int map;
        int ok;
        double e, n;
    } cases[] = {
        {3, '1', '0', "$GPGGA,120000,4530.000,N,07530.000,W,1,08,1.0,100.0,M", 0, 1, e0, n0},
        {0, 0, 0, "$GPGGA,120000,4530.000,N,07530.000,W,1", 1, 1, e0 / 0.3048, n0 / 0.3048},
        {3, '1', '0', "$GPGGA,120000,4530.000,X,07530.000,W,1", 0, 0, 0, 0},
        {3, '1', '0', "$GPGGA,120000,,N,,W,1", 0, 0, 0, 0},
        {3, '1', '0', "$GPGGA,120000,4575.000,N,07530.000,W,1", 0, 0, 0, 0},  // 75 minutes
        {3, '5', '0', "$GPGLL,4530.000,N,07530.000,W,120000,A", 0, 1, e0, n0},
        {3, '2', '0', "$PASHR,POS,0,08,120000,4530.000,N,07530.000,W", 0, 1, e0, n0},
        {3, '6', '0', "$PTNL,GGK,120000,010120,4530.000,N,07530.000,W,3", 0, 1, e0, n0},
        {3, '3', '0', "$PTNL,LLK,120000,1000.5,N,2000.25,M", 0, 1, 1000.5, 2000.25},
        {3, '4', '0', "$PTNL,LLQ,120000,010120,1000.5", 0, 0, 0, 0},  // field 6 missing
        {3, '7', '0', "$GPGGA,x,2000.0,N,1000.0,E,1,8,1,1,M", 2, 1, 1000.0 * 3.2808333333333355,
         2000.0 * 3.2808333333333355},
        {3, '7', '0', "$GPGGA,x,2000.0,N,1000.0,E,1,8,1,1,F", 2, 1, 1000.0 * 0.3048 / 0.304800609601219,
         2000.0 * 0.3048 / 0.304800609601219},
        {3, '7', '1', "$GPGGA,x,2000.0,N,1000.0,E,1,8,1,1,F", 1, 1, 1000.0 * 1.0000020000039993,
         2000.0 * 1.0000020000039993},
        {3, '7', '0', "$GPGGA,x,2000.0,N,1000.0,E,1,8,1,1", 0, 0, 0, 0},  // field 11 missing
        {2, '9', '1', ">37=100.0,38=200.0,", 0, 1, 200.0 * 0.3048, 100.0 * 0.3048},
        {2, '9', '0', ">37=100.0,38=200.0", 0, 0, 0, 0},  // no comma after the value
        {2, '9', '0', ">37=100.0,", 0, 0, 0, 0},          // no "38="
        {2, '9', '5', ">37=100.0,38=200.0,", 0, 0, 0, 0}, // unknown unit digit
    };
    for (const Case &c : cases) {
        // The rule follows from the data-file kind, the format digit and the unit digit;
        // ParseBackgroundSentence returns 0 for a wrong hemisphere letter, empty or missing
        // fields, 75 minutes or an unknown unit digit. Format 7 takes grid values from GGA with
        // field 11 as the unit: M as metres, F as feet under unit digit 0 and as US survey feet
        // under 1. Format 9 reads '37=' as the northing and '38=' as the easting, each ended by a
        // comma.
        BgSentenceRule rule = BgSentenceRuleFor(c.kind, c.format, c.unit);
        double e = 0, n = 0;
        EXPECT_EQ(ParseBackgroundSentence(c.sentence, rule, c.map, 0, &e, &n), c.ok) << c.sentence;
        if (c.ok) {
            EXPECT_NEAR(e, c.e, 1e-6) << c.sentence;
            EXPECT_NEAR(n, c.n, 1e-6) << c.sentence;
        }
    }
    struct Tag {
        int kind;
        char format;
        const char *tag;
    } tags[] = {{1, '8', "GLL"}, {2, '8', ""}, {3, '8', ""}, {1, '9', ">"}, {3, '9', ""}, {2, 'x', ""},
                {0, '5', "GGA"}, {3, '6', "GGK"}};
    // Kind 0 tags GGA even for format 5, kind 1 with format 9 takes '>', and combinations without
    // a layout give an empty tag.
    for (const Tag &t : tags) EXPECT_STREQ(BgSentenceRuleFor(t.kind, t.format, '0').szTag, t.tag);
}

TEST_F(BackgroundTest, OffsetCorrectionBehindTheAntenna)
{
    // Y = 2 m, positions 1 m apart due north: each output 2 m behind its position on the track.
    OffsetCorrector c;
    // StartOffsetCorrector takes X across and Y along the track; the first position only fixes
    // where travel starts and gives no output, since no direction is known yet.
    StartOffsetCorrector(&c, 1, 0.0, 2.0);
    double e, n;
    EXPECT_EQ(CorrectBackgroundPosition(&c, 1000.0, 0.0, &e, &n), 0);
    for (int i = 1; i <= 60; i++) {
        ASSERT_EQ(CorrectBackgroundPosition(&c, 1000.0, i, &e, &n), 1) << i;
        EXPECT_NEAR(e, 1000.0, 1e-9);
        // Travel is north, so the output lies 2 m south of each position: position i gives
        // northing i − 2.
        EXPECT_NEAR(n, i - 2.0, 1e-9) << i;
        // A repeated position: no output, nothing changed.
        EXPECT_EQ(CorrectBackgroundPosition(&c, 1000.0, i, &e, &n), 0);
    }
    // X = 1 m across (to the left of travel north: west).
    StartOffsetCorrector(&c, 1, 1.0, 2.0);
    // Positions move north 1 m at a time; the third gives its output 1 m west and 2 m south, at
    // (−1, 0).
    CorrectBackgroundPosition(&c, 0.0, 0.0, &e, &n);
    CorrectBackgroundPosition(&c, 0.0, 1.0, &e, &n);
    ASSERT_EQ(CorrectBackgroundPosition(&c, 0.0, 2.0, &e, &n), 1);
    EXPECT_NEAR(e, -1.0, 1e-9);
    EXPECT_NEAR(n, 0.0, 1e-9);
    // Y = 0 and X = 0: every position after the first unchanged; Y negative: ahead of the position.
    StartOffsetCorrector(&c, 1, 0.0, 0.0);
    EXPECT_EQ(CorrectBackgroundPosition(&c, 5.0, 5.0, &e, &n), 0);
    ASSERT_EQ(CorrectBackgroundPosition(&c, 6.0, 5.0, &e, &n), 1);
    EXPECT_DOUBLE_EQ(e, 6.0);
    EXPECT_DOUBLE_EQ(n, 5.0);
    EXPECT_EQ(CorrectBackgroundPosition(&c, 6.0, 5.0, &e, &n), 0);
    // A negative Y moves the output ahead: travel east from 0 to 3 with the output 1.5 m ahead
    // gives easting 4.5.
    StartOffsetCorrector(&c, 1, 0.0, -1.5);
    CorrectBackgroundPosition(&c, 0.0, 0.0, &e, &n);
    ASSERT_EQ(CorrectBackgroundPosition(&c, 3.0, 0.0, &e, &n), 1);
    EXPECT_NEAR(e, 4.5, 1e-9);
    EXPECT_TRUE(std::isfinite(n));
}

// A data file of 27-byte records: header, the GPS record with offsets Y = 2, and GGA sentences 1 m apart north.
std::string DataFileWithTrack(int nPositions, bool repeatEach)
{
    // Each record is padded to 26 characters and a line feed, the 27-byte length
    // IdentifyDataFileKind reports for ZNTMK2.
    auto rec = [](std::string s) {
        s.resize(26, ' ');
        return s + "\n";
    };
    std::string f = rec("ZNTMK2  W") + rec("2 line");
    f += rec("G  0.000  2.000 7001 1");  // X 0, Y 2; unit digit at 17 "0", format digit at 19 "1"
    int zone = 0;
    double n0, e0;
    LatLonToUtm(45.0, -75.0, &zone, &n0, &e0, 0);
    for (int i = 0; i < nPositions; i++) {
        // With repeatEach every sentence is written twice, giving each position a duplicate.
        for (int k = 0; k < (repeatEach ? 2 : 1); k++) {
            // Latitude from northing: 1 m is about 1 / 111132 degree; minutes with enough decimals.
            double lat = 45.0 + i / 111132.0;
            double minutes = (lat - 45.0) * 60.0;
            char s[128];
            // Minutes are zero-padded to eight characters with five decimals, so position 1, at 60
            // / 111132 ≈ 0.00054 minutes, writes 4500.00054.
            snprintf(s, sizeof s, "$GPGGA,120000,45%08.5f,N,07500.000,W,1,08,1.0", minutes);
            std::string text = s;
            // The sentence is cut into pieces of 25 characters, the first behind '@' and the rest
            // behind '#', so every piece fits one 26-character record.
            for (size_t p = 0; p < text.size(); p += 25) f += rec(std::string(p == 0 ? "@" : "#").append(text, p, 25));
            f += rec("!000001p");
        }
    }
    return f;
}

TEST_F(BackgroundTest, DataFileConversionPutsEachOutputBehindItsPosition)
{
    for (bool repeat : {false, true}) {
        std::string file = DataFileWithTrack(12, repeat);
        BgSource src;
        BgSourceFromMemory(&src, file.data(), file.size());
        DataBgInfo info;
        ASSERT_EQ(IdentifyDataFileKind(&src, &info), 3);
        EXPECT_DOUBLE_EQ(info.dOffsetY, 2.0);
        std::string out;
        BgSink sink;
        BgSinkToMemory(&sink, &out);
        // Twelve positions give eleven records: the first only sets the direction of travel, and a
        // repeated position adds nothing.
        EXPECT_EQ(ConvertDataFileRecords(&src, &sink, info, 0, 18), 11) << "repeat " << repeat;
        std::vector<Rec> r = Records(out);
        ASSERT_EQ(r.size(), 11u);
        int zone = 18;
        double n0, e0;
        LatLonToUtm(45.0, -75.0, &zone, &n0, &e0, 1);
        for (size_t i = 0; i < r.size(); i++) {
            EXPECT_TRUE(std::isfinite(r[i].x) && std::isfinite(r[i].y));
            // Position i + 1 lies about i + 1 m north of the first; its output 2 m behind it.
            EXPECT_NEAR(r[i].y - n0, (double)i + 1 - 2.0, 0.02) << i;
            EXPECT_NEAR(r[i].x, e0, 0.02);
        }
    }
}

TEST_F(BackgroundTest, DataFileWithoutGpsRecordGivesNothing)
{
    // A ZNTMK2 header and one record of x's but no GPS record: no position is written.
    std::string file = "ZNTMK2  W" + std::string(17, ' ') + "\n" + std::string(26, 'x') + "\n";
    BgSource src;
    BgSourceFromMemory(&src, file.data(), file.size());
    DataBgInfo info;
    ASSERT_EQ(IdentifyDataFileKind(&src, &info), 3);
    std::string out;
    BgSink sink;
    BgSinkToMemory(&sink, &out);
    EXPECT_EQ(ConvertDataFileRecords(&src, &sink, info, 0, 18), 0);
    EXPECT_TRUE(out.empty());
}

TEST_F(BackgroundTest, RecordsOf31To36BytesAreReadWhole)
{
    auto rec = [](std::string s) {
        s.resize(35, ' ');
        return s + "\n";
    };
    // Records of 35 characters and a line feed give length 36, so the 34-character sentence record
    // is read in one piece.
    std::string f = rec("EM61    ") + rec("@$GPGGA,1,4500.000,N,07500.000,W,1") + rec("!");
    BgSource src;
    BgSourceFromMemory(&src, f.data(), f.size());
    DataBgInfo info;
    ASSERT_EQ(IdentifyDataFileKind(&src, &info), 0);
    EXPECT_EQ(info.nRecordLen, 36);
    std::string out;
    BgSink sink;
    BgSinkToMemory(&sink, &out);
    // Kind 0 carries no offset correction, so its one position gives one record.
    EXPECT_EQ(ConvertDataFileRecords(&src, &sink, info, 0, 18), 1);
}

}  // namespace
