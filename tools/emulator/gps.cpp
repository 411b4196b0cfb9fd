// Device emulator: the GPS receiver (NMEA sentences of every position format) and the tilt meter.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "device.h"

namespace devemu {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// WGS84 latitude/longitude to UTM (transverse Mercator, Krueger series to third order; millimetre accurate).
void toUtm(double latDeg, double lonDeg, double& easting, double& northing, int& zone) {
    // WGS84 semi-major axis in metres, WGS84 flattening, and the UTM scale factor on the central
    // meridian.
    const double a = 6378137.0, f = 1 / 298.257223563, k0 = 0.9996;
    // Zones are 6 degrees wide, counted from 180 degrees west. For example, longitude -79.61 gives
    // floor(-13.27) = -14, and -14 + 31 = zone 17. The clamp puts longitude 180, which would give
    // 61, into zone 60.
    zone = static_cast<int>(std::floor(lonDeg / 6.0)) + 31;
    zone = std::max(1, std::min(60, zone));
    // Central meridian of the zone in radians: zone 17 gives 6*17 - 183 = -81 degrees.
    double lon0 = (6.0 * zone - 183.0) * kDeg;
    double n = f / (2 - f);
    double A = a / (1 + n) * (1 + n * n / 4 + n * n * n * n / 64);
    double al[3] = {n / 2 - 2 * n * n / 3 + 5 * n * n * n / 16, 13 * n * n / 48 - 3 * n * n * n / 5, 61 * n * n * n / 240};
    double phi = latDeg * kDeg, dl = lonDeg * kDeg - lon0;
    // c is the ellipsoid's first eccentricity, expressed through n. t is then the tangent of the
    // conformal latitude.
    double c = 2 * std::sqrt(n) / (1 + n);
    double t = std::sinh(std::atanh(std::sin(phi)) - c * std::atanh(c * std::sin(phi)));
    // xi and eta are the transverse Mercator coordinates on the conformal sphere. The Krueger
    // series below corrects them for the ellipsoid.
    double xi = std::atan2(t, std::cos(dl));
    double eta = std::atanh(std::sin(dl) / std::sqrt(1 + t * t));
    double e = eta, nn = xi;
    // al holds the three series coefficients. Each term j adds the 2j-th harmonic to both
    // coordinates.
    for (int j = 1; j <= 3; ++j) {
        e += al[j - 1] * std::cos(2 * j * xi) * std::sinh(2 * j * eta);
        nn += al[j - 1] * std::sin(2 * j * xi) * std::cosh(2 * j * eta);
    }
    // The 500 km false easting keeps every easting in a zone positive.
    easting = 500000 + k0 * A * e;
    // South of the equator, a 10000 km false northing is added so that northings stay positive.
    // The zone number is computed, but none of this file's sentences print it.
    northing = k0 * A * nn + (latDeg < 0 ? 10000000.0 : 0.0);
}

// ddmm.mmmmm (latitude, 2 degree digits) or dddmm.mmmmm (longitude, 3), with the given minute decimals.
std::string degMin(double deg, int degDigits, int decimals) {
    // The sign is dropped here; the caller writes the hemisphere letter (N/S, E/W) separately.
    double a = std::fabs(deg);
    int d = static_cast<int>(std::floor(a));
    double scale = std::pow(10.0, decimals);
    // Minutes are rounded to the requested decimals before printing. A value such as 59.999996
    // then becomes 60.0, which the next step carries into the degrees instead of printing
    // "60.00000" minutes.
    double m = std::round((a - d) * 60.0 * scale) / scale;
    if (m >= 60.0) {
        m -= 60.0;
        ++d;
    }
    char buf[40];
    // The degrees are zero-padded to 2 or 3 digits. The minutes get a width of decimals + 3, so
    // two integer digits always appear. For example, 43.6099 with (2, 5) gives d = 43 and 36.594
    // minutes, printed as "4336.59400".
    std::snprintf(buf, sizeof buf, "%0*d%0*.*f", degDigits, d, decimals + 3, decimals, m);
    return buf;
}

// Wraps an NMEA body as "$body*HH\r\n". With withSum false, the "*HH" part is left out.
std::string sentence(const std::string& body, bool bad, bool withSum = true) {
    if (!withSum) return "$" + body + "\r\n";
    std::string cs = nmeaChecksumHex(body);
    // A wrong checksum is made by adding 'Z' to the summed text. XOR with that nonzero byte always
    // changes the result, so the sum never matches by chance.
    if (bad) cs = nmeaChecksumHex(body + "Z");
    return "$" + body + "*" + cs + "\r\n";
}

class Gps : public Device {
public:
    Gps(const Options& o, uint32_t seed, std::string& err) : Device(seed) {
        // The UTC time of day seeds the sentence clock in seconds. The date is kept in two orders:
        // day-month-year for RMC, month-day-year for LLK and GGK.
        std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        clock = utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec;
        std::snprintf(dmy, sizeof dmy, "%02d%02d%02d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year % 100);
        std::snprintf(mdy, sizeof mdy, "%02d%02d%02d", utc.tm_mon + 1, utc.tm_mday, utc.tm_year % 100);
        long n;
        double d;
        if (auto it = o.find("format"); it != o.end()) {
            // A bad option sets err but leaves the default in place. makeDevice then discards the
            // whole device, because err is not empty.
            if (!parseInt(it->second, n) || n < 0 || n > 8) err = "format must be 0..8";
            else format = static_cast<int>(n);
        }
        if (auto it = o.find("hz"); it != o.end()) {
            if (!parseDouble(it->second, d) || d <= 0 || d > 50) err = "hz must be above 0 and at most 50";
            else hz = d;
        }
        // extra=0 switches the RMC/VTG/GSA sentences off. Any other value, including the bare
        // flag's "1", switches them on.
        if (o.count("extra")) extra = o.at("extra") != "0";
        // static only sets the speed to zero. step then skips the walk, but it still advances the
        // clock and tells the ground the unchanged place.
        if (o.count("static")) speed = 0;
        if (o.count("feet")) feet = true;
    }

    Ms periodMs() const override { return 1000.0 / hz; }
    bool hasChecksum() const override { return true; }
    std::string markerBytes() const override { return "$\r\n"; }

    std::vector<std::string> nextFrames(bool badsum) override {
        std::vector<std::string> out;
        char t[32];
        // The clock wraps every day. For example, clock 45296.5 gives hh 12, mm 34 and 56.50 s,
        // printed as "123456.50".
        double c = std::fmod(clock, 86400.0);
        int hh = static_cast<int>(c / 3600), mm = static_cast<int>(std::fmod(c, 3600) / 60);
        std::snprintf(t, sizeof t, "%02d%02d%05.2f", hh, mm, std::fmod(c, 60.0));
        std::string lat = degMin(latDeg, 2, 5), lon = degMin(lonDeg, 3, 5);
        char ns = latDeg < 0 ? 'S' : 'N', ew = lonDeg < 0 ? 'W' : 'E';
        char b[256];
        // The format picks the position sentence. 0 and 1 give GGA (0 adds GSA), 2 gives PASHR
        // POS, 3 and 4 give LLK/LLQ in UTM, 5 and 8 give GLL, 6 gives PTNL GGK, and 7 gives GGA
        // with UTM northing and easting in its latitude and longitude fields.
        switch (format) {
        case 0:
        case 1:
            std::snprintf(b, sizeof b, "GPGGA,%s,%s,%c,%s,%c,%d,%02d,%.1f,%.1f,M,%.1f,M,,", t, lat.c_str(), ns, lon.c_str(),
                          ew, quality, sats, hdop, alt, geoid);
            out.push_back(sentence(b, badsum));
            if (format == 0) out.push_back(gsa());
            break;
        case 2:
            // The PASHR mode field is the quality minus one, never below 0. The speed goes out in
            // km/h, which is m/s times 3.6.
            std::snprintf(b, sizeof b, "PASHR,POS,%d,%02d,%s,%s,%c,%s,%c,%+.2f,,%.1f,%.2f,%+.2f,%.1f,%.1f,%.1f,%.1f,GB00",
                          std::max(0, quality - 1), sats, t, lat.c_str(), ns, lon.c_str(), ew, alt, heading,
                          speed * 3.6, 0.0, pdop, hdop, vdop, 1.1);
            out.push_back(sentence(b, badsum));
            break;
        case 3:
        case 4: {
            double e, n;
            int zone;
            toUtm(latDeg, lonDeg, e, n, zone);
            // Format 3 puts pdop in the precision field; format 4 puts a fixed 0.02 there.
            std::snprintf(b, sizeof b, "GPLLK,%s,%s,%.3f,M,%.3f,M,%d,%02d,%.3f,%.3f,M", t, mdy, e, n, quality, sats,
                          format == 3 ? pdop : 0.02, alt);
            // b[4] is the 'K' of "GPLLK". Format 4 turns it into "GPLLQ" before the sentence is
            // summed, so the checksum covers the changed letter.
            if (format == 4) b[4] = 'Q';
            out.push_back(sentence(b, badsum));
            break;
        }
        case 5:
        case 8:
            std::snprintf(b, sizeof b, "GPGLL,%s,%c,%s,%c,%s,A,A", lat.c_str(), ns, lon.c_str(), ew, t);
            out.push_back(sentence(b, badsum));
            break;
        case 6: {
            std::string lat7 = degMin(latDeg, 2, 7), lon7 = degMin(lonDeg, 3, 7);
            // The minutes have 7 decimals here. The height after "EHT" is alt + geoid, which with
            // the defaults is 142.5 - 35.4 = 107.1.
            std::snprintf(b, sizeof b, "PTNL,GGK,%s,%s,%s,%c,%s,%c,%d,%02d,%.1f,EHT%.3f,M", t, mdy, lat7.c_str(), ns,
                          lon7.c_str(), ew, quality, sats, pdop, alt + geoid);
            out.push_back(sentence(b, badsum));
            break;
        }
        case 7: {
            double e, n;
            int zone;
            toUtm(latDeg, lonDeg, e, n, zone);
            // With feet, the northing and easting are divided by 0.3048, and the altitude's unit
            // letter becomes 'F'.
            double k = feet ? 1 / 0.3048 : 1.0;
            // The northing fills the latitude field and the easting the longitude field, with
            // fixed 'N' and 'E' letters.
            std::snprintf(b, sizeof b, "GPGGA,%s,%.3f,N,%.3f,E,%d,%02d,%.1f,%.1f,%c,%.1f,M,,", t, n * k, e * k, quality,
                          sats, hdop, alt, feet ? 'F' : 'M', geoid);
            out.push_back(sentence(b, badsum));
            break;
        }
        }
        // Only the first sentence of a slot can get a wrong checksum. The extra GSA, RMC and VTG
        // sentences are always summed correctly.
        if (extra) {
            if (format != 0) out.push_back(gsa());
            std::snprintf(b, sizeof b, "GPRMC,%s,A,%s,%c,%s,%c,%.2f,%.1f,%s,,,A", t, lat.c_str(), ns, lon.c_str(), ew,
                          speed / 0.514444, heading, dmy);
            out.push_back(sentence(b, false));
            std::snprintf(b, sizeof b, "GPVTG,%.1f,T,,M,%.2f,N,%.2f,K,A", heading, speed / 0.514444, speed * 3.6);
            out.push_back(sentence(b, false));
        }
        // The clock and the walk advance only after all of the slot's sentences are built. Every
        // sentence of one slot therefore carries the same time and place.
        step(1.0 / hz);
        return out;
    }

    // Settings are applied in order. The first bad one returns an error, and any settings before
    // it stay applied.
    std::string setValues(const std::vector<std::string>& args) override {
        for (const auto& a : args) {
            auto eq = a.find('=');
            if (eq == std::string::npos) return "GPS values are key=value (quality, sats, hdop, pdop, alt, format, hz)";
            std::string k = a.substr(0, eq), v = a.substr(eq + 1);
            double d;
            long n;
            if (k == "quality" && parseInt(v, n) && n >= 0 && n <= 9) quality = static_cast<int>(n);
            else if (k == "sats" && parseInt(v, n) && n >= 0 && n <= 99) sats = static_cast<int>(n);
            else if (k == "hdop" && parseDouble(v, d) && d >= 0) hdop = d;
            else if (k == "pdop" && parseDouble(v, d) && d >= 0) pdop = d;
            else if (k == "alt" && parseDouble(v, d)) alt = d;
            else if (k == "format" && parseInt(v, n) && n >= 0 && n <= 8) format = static_cast<int>(n);
            else if (k == "hz" && parseDouble(v, d) && d > 0 && d <= 50) hz = d;
            else if (k == "extra") extra = v != "0";
            else if (k == "feet") feet = v != "0";
            else return "bad GPS setting '" + a + "'";
        }
        return "";
    }

    std::string control(const std::string& verb, const std::vector<std::string>& args) override {
        if (verb == "position") {
            double la, lo;
            // Latitude is limited to ±84 degrees and longitude to ±180.
            if (args.size() != 2 || !parseDouble(args[0], la) || !parseDouble(args[1], lo) || std::fabs(la) > 84 ||
                std::fabs(lo) > 180)
                return "position LAT LON (decimal degrees)";
            latDeg = la;
            lonDeg = lo;
            // Resetting along and turnRight starts a fresh first line at the new place.
            along = 0;
            turnRight = true;
            return "";
        }
        if (verb == "walk") {
            // v starts from the current settings, so arguments left out keep their values. For
            // example, "walk 90 1.5" changes heading and speed but keeps the line length and
            // spacing.
            double v[4] = {heading, speed, lineLength, spacing};
            if (args.empty() || args.size() > 4) return "walk HEADING SPEED [LINE_LENGTH [SPACING]]";
            for (size_t i = 0; i < args.size(); ++i)
                if (!parseDouble(args[i], v[i])) return "walk HEADING SPEED [LINE_LENGTH [SPACING]]";
            // The spacing may be negative. In that case every turn steps to the other side.
            if (v[1] < 0 || v[2] < 0) return "speed and line length are not negative";
            // The heading is normalised into 0..360 for inputs from -360 upward. For example, -90
            // becomes 270.
            heading = std::fmod(v[0] + 360.0, 360.0);
            speed = v[1];
            lineLength = v[2];
            spacing = v[3];
            along = 0;
            turnRight = true;
            return "";
        }
        return Device::control(verb, args);
    }

private:
    std::string gsa() {
        char b[128];
        // The satellite list is fixed; only the three DOP values change.
        std::snprintf(b, sizeof b, "GPGSA,A,3,04,05,09,12,24,25,29,31,,,,,%.1f,%.1f,%.1f", pdop, hdop, vdop);
        return sentence(b, false);
    }

    // One epoch of dt seconds: the clock goes on, the walk moves, and the demo survey's ground learns the place.
    void step(double dt) {
        clock += dt;
        if (speed > 0) walk(dt);
        // The ground learns the place every epoch, even when speed is 0. A GPS standing still
        // therefore holds the instruments at its start.
        if (ground) ground->walked(walkedEast, walkedNorth, heading, speed);
    }
    // Moves along the walk for dt seconds: straight lines of lineLength, turning back onto the next line. The turns
    // go right, left, right... (a lawn-mower pattern), so that every line lies one spacing further on the same side
    // and the lines cover an area.
    void walk(double dt) {
        // For example, at 1 m/s and 1 Hz with heading 0, each epoch moves 1 m north. After 40
        // epochs, along reaches the default 40 m line length and the walk turns.
        double dist = speed * dt;
        double h = heading * kDeg;
        move(dist * std::sin(h), dist * std::cos(h));
        along += dist;
        // A line length of 0 means one endless straight line. When a line ends, along restarts at
        // 0, so any overshoot past lineLength is not carried into the next line.
        if (lineLength > 0 && along >= lineLength) {
            // side points 90 degrees right or left of the current heading. Heading 0 turning right
            // steps 2 m east, then runs south. Heading 180 turning left gives side 90 degrees,
            // east again, so every line lies further east.
            double side = h + (turnRight ? kPi / 2 : -kPi / 2);
            move(spacing * std::sin(side), spacing * std::cos(side));
            heading = std::fmod(heading + 180.0, 360.0);
            turnRight = !turnRight;
            along = 0;
        }
    }
    // The walk is kept in metres in walkedEast/North for the ground. The same step is converted to
    // degrees with the radii at the current latitude.
    void move(double east, double north) {
        walkedEast += east;
        walkedNorth += north;
        double phi = latDeg * kDeg;
        // Metres per degree of latitude. At the default latitude of about 43.6 degrees, this comes
        // to about 111105 m.
        double mPerDegLat = 111132.954 - 559.822 * std::cos(2 * phi) + 1.175 * std::cos(4 * phi);
        // Metres per degree of longitude on the WGS84 ellipsoid, using e squared. At about 43.6
        // degrees, this is roughly 80700 m.
        double mPerDegLon = kPi / 180 * 6378137.0 * std::cos(phi) / std::sqrt(1 - 0.00669437999014 * std::sin(phi) * std::sin(phi));
        latDeg += north / mPerDegLat;
        lonDeg += east / mPerDegLon;
    }

    // By default the GPS sends GGA only, once per second.
    int format = 1;
    double hz = 1;
    bool extra = false, feet = false;
    // The starting place in decimal degrees; west longitudes are negative.
    double latDeg = 43 + 36.5940 / 60, lonDeg = -(79 + 36.6403 / 60);
    // The default walk goes north at 1 m/s along 40 m lines spaced 2 m apart.
    double heading = 0, speed = 1.0, lineLength = 40, spacing = 2, along = 0;
    bool turnRight = true;   // the next turn's side; the first line's right is where the walk goes on
    double walkedEast = 0, walkedNorth = 0;   // metres moved since the start, for the demo survey's ground
    // quality is written as-is into GGA, LLK and GGK; PASHR gets one less.
    int quality = 4, sats = 11;
    double hdop = 0.9, pdop = 1.6, vdop = 1.3, alt = 142.5, geoid = -35.4;
    double clock = 0;
    // These dates are only fallbacks; the constructor overwrites both from the system clock.
    char dmy[32] = "010125", mdy[32] = "010125";
};

// ---------------------------------------------------------------------------------------------- tilt meter

class Tilt : public Device {
public:
    Tilt(const Options& o, uint32_t seed) : Device(seed) {
        // static stops the roll/pitch wobble. autostart streams from the start, without waiting
        // for a rate command.
        if (o.count("static")) animate = false;
        if (o.count("autostart")) on = true;
    }
    Ms periodMs() const override { return 1000.0 / hz; }
    // The meter is silent until a rate command or autostart turns it on. It is also silent while a
    // rate command's answer is pending.
    bool streaming(Ms now) const override { return on && now >= holdUntil; }
    bool hasChecksum() const override { return true; }
    // The XON/XOFF bytes 0x11 and 0x13 count as markers as well as '$', CR and LF, because input
    // treats them as line control.
    std::string markerBytes() const override { return "$\r\n\x11\x13"; }

    void input(unsigned char b, Ms now, std::vector<Timed>& out) override {
        if (b == '\r' || b == '\n') {
            // A command is "[1D" followed by a rate and ended by CR or LF. For example, "[1D10"
            // sets 10 Hz. Any other line is cleared without an answer.
            if (cmd.size() > 3 && cmd.compare(0, 3, "[1D") == 0) {
                long n;
                // Only the rates 1, 2, 5, 10 and 20 Hz are accepted.
                if (parseInt(cmd.substr(3), n) && (n == 1 || n == 2 || n == 5 || n == 10 || n == 20)) {
                    hz = static_cast<double>(n);
                    on = true;
                    // The confirmation goes out 20 ms after the command, and frames resume 30 ms
                    // after the confirmation. This keeps the answer from mixing into a frame.
                    holdUntil = now + 20 + 30;
                    out.push_back({20, ">New Output Data Rate: " + std::to_string(n) + " Hz\r\n", false});
                }
            }
            cmd.clear();
            return;
        }
        if (b == 0x11 || b == 0x13) return;   // flow control of the line, not a command
        // '[' starts a new command and drops anything typed before it. At most 32 bytes are kept;
        // the rest of a long line is dropped.
        if (b == '[') cmd.clear();
        if (cmd.size() < 32) cmd.push_back(static_cast<char>(b));
    }

    std::vector<std::string> nextFrames(bool badsum) override {
        double r = roll, p = pitch;
        if (animate) {
            // The wobble is a slow sine on roll and a slow cosine on pitch. Their periods are
            // about 90 and 126 frames, plus noise of ±0.05 degrees.
            r += 0.4 * std::sin(seq * 0.07) + noise(0.05);
            p += 0.3 * std::cos(seq * 0.05) + noise(0.05);
        }
        char b[96];
        // The sequence number is taken modulo one million so it fits the six-digit field. The
        // second field is a fixed 24.0.
        std::snprintf(b, sizeof b, "PTILT,%06ld,%.1f,A,%+.2f,%+.2f", seq % 1000000, 24.0, r, p);
        ++seq;
        return {sentence(b, badsum)};
    }

    std::string setValues(const std::vector<std::string>& args) override {
        std::vector<double> nums;
        for (const auto& a : args) {
            double d;
            if (a.rfind("anim=", 0) == 0) {
                animate = a.substr(5) != "0";
            } else if (parseDouble(a, d)) {
                nums.push_back(d);
            } else {
                return "tilt values: ROLL PITCH (degrees) [anim=0|1]";
            }
        }
        if (nums.size() > 2) return "tilt values: ROLL PITCH (degrees)";
        if (nums.size() >= 1) roll = nums[0];
        if (nums.size() >= 2) pitch = nums[1];
        // Giving roll or pitch without anim= freezes the wobble, so the values go out exactly as
        // set. "anim=1" together with values keeps the wobble around them.
        if (!nums.empty()) {
            bool animGiven = false;
            for (const auto& a : args) animGiven = animGiven || a.rfind("anim=", 0) == 0;
            if (!animGiven) animate = false;
        }
        return "";
    }

private:
    bool on = false;
    double hz = 5;
    Ms holdUntil = 0;
    std::string cmd;
    double roll = 1.2, pitch = -0.6;
    long seq = 0;
};

}  // namespace

std::unique_ptr<Device> makeGps(const Options& opts, uint32_t seed, std::string& err) {
    return std::make_unique<Gps>(opts, seed, err);
}

std::unique_ptr<Device> makeTilt(const Options& opts, uint32_t seed, std::string& err) {
    (void)err;
    return std::make_unique<Tilt>(opts, seed);
}

}  // namespace devemu
