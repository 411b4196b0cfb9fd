// Tilt meter: checksummed sentences accepted and bad ones rejected (and kept while logging), angles, corrections
// and the tilt record.
#include "acquisition_test_support.h"

#include "core/settings.h"
#include "datafile/datafile.h"
#include "logscreen/logscreen.h"

#include <cmath>
#include <fstream>
#include <sstream>

using namespace acqtest;

namespace {

class TiltMeter : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAcquisitionTestWindows();
        ReceivedMessages().clear();
        // Port index 6 is the port the first test links as COM7 under the port root.
        nTiltPort = 6;
        nTiltBaud = 1;
        nRecordingState = 0;
        // Fields are counted with the sentence name as field 1, so in "$PTILT,A,B,C,-1.237,0.5"
        // the roll is -1.237 and the pitch is 0.5.
        nTiltRollField = 5;
        nTiltPitchField = 6;
        // With an antenna height of 2.0 and a factor of 1.0, each correction is 2.0 times the
        // tangent of the clamped angle.
        dGpsAntennaHeight = 2.0;
        dTiltCorrectionFactor = 1.0;
        // The data file path C:\tilt.T61 lands in this folder, which is where DataFileContent
        // reads it from.
        mkdir((root_.root() + "/C").c_str(), 0755);
    }
    void TearDown() override
    {
        // Ends any reader before the data file closes, so no reader is still handing sentences on
        // when the file goes.
        EndReadersLeftRunning();
        nRecordingState = 0;
        CloseDataFile();
    }
    void OpenDataFile()
    {
        wcscpy(szDataFilePath, L"C:\\tilt.T61");
        ASSERT_EQ(OpenDataFileHandle(), 1);
        // Every record in these tests is padded or cut to 27 bytes, newline included.
        SetDataRecordLength(27);
    }
    std::string DataFileContent()
    {
        std::ifstream in(root_.root() + "/C/tilt.T61", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    PortRoot root_;
};

TEST_F(TiltMeter, GoodSentencesAreSentBadOnesKeptWhileLogging)
{
    int m = root_.AddPty(7);
    OpenDataFile();
    nRecordingState = 1;
    ASSERT_EQ(OpenTiltPort(), 1);
    hTiltThread = CreateThread(nullptr, 0, TiltReaderThread, nullptr, 0, nullptr);
    ASSERT_TRUE(hTiltThread != nullptr && hTiltThread != INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteBytes(m, "$PTILT,A,B,C,-1.237,0.5,T*6F\r\n"   // wrong checksum
                              "$PTILT,A,B,C,-1.237,0.5,T*6E\r\n"   // good
                              "$PTILT,A,B,C,80,-80,T\r\n"          // no checksum
                              "$PTILT,A,B,C,80,-80,T*6C\r\n"));    // good
    // The last sentence is a good one: once it is handed on, the reader has looked at every sentence before it.
    ASSERT_TRUE(WaitUntil([&] { return ReceivedMessages().size() >= 2; }, kReaderEventBoundMs));
    StopTiltReader();
    EXPECT_TRUE(ThreadEnds(hTiltThread, kReaderEventBoundMs));
    CloseHandle(hTiltThread);
    hTiltThread = INVALID_HANDLE_VALUE;
    ASSERT_EQ(ReceivedMessages().size(), 2u);
    EXPECT_EQ(ReceivedMessages()[0].message, (UINT)WM_TILT_SENTENCE);
    EXPECT_EQ(ReceivedMessages()[0].bytes, "$PTILT,A,B,C,-1.237,0.5,T*6E");
    EXPECT_EQ(ReceivedMessages()[1].bytes, "$PTILT,A,B,C,80,-80,T*6C");
    // The two bad sentences are kept as "\" records of the record length.
    std::string content = DataFileContent();
    // Two records of 27 bytes. Each bad sentence loses its "*" checksum part, takes a leading
    // backslash and is padded with spaces. The second one, for example, is 21 characters, plus the
    // backslash, plus 4 spaces, plus the newline, which gives 27.
    ASSERT_EQ(content.size(), 54u);
    EXPECT_EQ(content.substr(0, 27), "\\$PTILT,A,B,C,-1.237,0.5,T\n");
    EXPECT_EQ(content.substr(27, 27), "\\$PTILT,A,B,C,80,-80,T    \n");
}

TEST_F(TiltMeter, AnglesAreClampedAndTurnedIntoCorrections)
{
    const double kRad = 0.0174532925199433;
    strcpy(szTilt, "$PTILT,A,B,C,80,-80,T*6C");
    // 80 and -80 are clamped to 75 and -75 degrees. The roll correction is minus the height times
    // tan(roll), and the pitch correction is the height times tan(pitch).
    ProcessTiltSentence(nullptr, WM_TILT_SENTENCE, 0, 0);
    EXPECT_NEAR(dTiltCorrectionRoll, -2.0 * tan(75 * kRad), 1e-9);
    EXPECT_NEAR(dTiltCorrectionPitch, 2.0 * tan(-75 * kRad), 1e-9);
    EXPECT_EQ(szTilt[0], 0) << "the handler empties the sentence";

    // A roll that is not a number and a missing pitch both leave the corrections at zero.
    strcpy(szTilt, "$PTILT,A,B,C,xyz*00");  // roll not a number, pitch missing
    ProcessTiltSentence(nullptr, WM_TILT_SENTENCE, 0, 0);
    EXPECT_EQ(dTiltCorrectionRoll, 0.0);
    EXPECT_EQ(dTiltCorrectionPitch, 0.0);

    // A factor of zero cancels the corrections whatever the angles are.
    dTiltCorrectionFactor = 0.0;
    strcpy(szTilt, "$PTILT,A,B,C,10,10,T*00");
    ProcessTiltSentence(nullptr, WM_TILT_SENTENCE, 0, 0);
    EXPECT_EQ(dTiltCorrectionRoll, 0.0);
    EXPECT_EQ(dTiltCorrectionPitch, 0.0);
}

TEST_F(TiltMeter, TiltRecordWhileLogging)
{
    OpenDataFile();
    nRecordingState = 1;
    dwTiltTick = 1234567;
    strcpy(szTilt, "$PTILT,A,B,C,-1.237,0.5,T*6E");
    ProcessTiltSentence(nullptr, WM_TILT_SENTENCE, 0, 0);
    std::string content = DataFileContent();
    ASSERT_EQ(content.size(), 27u);
    // The angles are written in hundredths, with a sign and five digits: -1.237 gives -00123 and
    // 0.5 gives +00050. The tick follows, right-aligned in ten characters, and three zero bytes
    // fill the record up to the newline.
    EXPECT_EQ(content.substr(0, 23), "~-00123+00050   1234567");
    EXPECT_EQ(content.substr(23, 3), std::string(3, '\0'));
    EXPECT_EQ(content[26], '\n');
}

}  // namespace
