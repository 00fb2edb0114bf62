// Arbitrary bytes as a picture file, read through the test machine's disk
// and turned into printer bands. The count must be the nearest whole number
// of records, each picture the bytes at its place in the file (blank past
// the end), the wrap of ReadNextPicture exact, and the bands those of a
// plain dot-by-dot conversion.
#include "printing/picture_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/memory/test_machine.h"
#include "printing/bands.h"
#include "printing/print_job.h"

namespace {

using namespace vantrel;

void Check(bool ok) {
  if (!ok) std::abort();
}

// Stands in for the traps: no failure is expected, and none may need the
// error box.
class IgnoreAll : public FailureHandler {
 public:
  Verdict Deliver(int16_t /*errorNumber*/) override {
    ++failures;
    return Verdict::Ignore;
  }
  int failures = 0;
};

struct Fixture {
  Fixture() {
    test.machine.SetFailureHandler(&handler);
    FillTables(settings);
    BuildPrinterCommands(settings);
  }
  TestMachine test;
  IgnoreAll handler;
  PrinterSettings settings;
};

// Made once, with the tables of the run.
Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

std::string ExpectedPicture(std::string_view file, bool dat, long n) {
  const size_t recordLength = dat ? 572 : 577;
  const size_t offset =
      static_cast<size_t>(n - 1) * recordLength + (dat ? 0 : 4);
  std::string picture(file.substr(std::min(offset, file.size()),
                                  static_cast<size_t>(pictureBytes)));
  picture.resize(pictureBytes, '\0');
  return picture;
}

// Dot by dot: row r of band b weighs bitWeights[r], column x is bit x of
// the picture row; a short picture is blank where it has no bytes.
void CheckBands(const PrinterSettings& settings, std::string_view picture) {
  PictureBands bands;
  PictureToBands(picture, bands);
  for (int band = 0; band < bandCount; ++band) {
    Check(bands[band].size() == static_cast<size_t>(bandBytes));
    for (int x = 0; x < bandBytes; ++x) {
      int expected = 0;
      for (int r = 0; r < 4; ++r) {
        const size_t at = static_cast<size_t>((band * 4 + r) * 11 + x / 8);
        const int byte =
            at < picture.size() ? static_cast<unsigned char>(picture[at]) : 0;
        if (byte & (0x80 >> (x % 8))) expected += settings.bitWeights[r + 1];
      }
      const auto actual = static_cast<unsigned char>(bands[band][x]);
      Check(actual % 16 == 0);
      Check(actual == expected);
    }
  }
}

}  // namespace

// Input: a flag byte (bit 0: SHP, bit 1: lower-case names), a byte choosing
// pictures, a byte giving a short picture's length, then the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  Fixture& fixture = TheFixture();
  Machine& machine = fixture.test.machine;
  const uint8_t flags = data[0];
  const uint8_t choice = data[1];
  const uint8_t shortLength = data[2];
  const std::string file(reinterpret_cast<const char*>(data) + 3, size - 3);
  const bool dat = (flags & 1) == 0;
  const bool lower = (flags & 2) != 0;

  // A fresh drive C: for each input.
  fixture.test.disk.CloseAll();
  fixture.test.AddDrive('C');
  const std::string hostName =
      lower ? (dat ? "f.dat" : "f.shp") : (dat ? "F.DAT" : "F.SHP");
  fixture.test.WriteFile('C', hostName, file);
  fixture.handler.failures = 0;

  PrintJob job;
  job.drive = "C:";
  job.setName = lower ? "f" : "F";
  job.dataExtension = lower ? (dat ? ".dat" : ".shp") : (dat ? ".DAT" : ".SHP");
  OpenPictureFile(machine, job);
  Check(fixture.test.disk.IsOpen(1));

  // Nearest whole number of records, an exact half to the even count.
  const long long recordLength = dat ? 572 : 577;
  const long long twiceOff =
      2 * std::llabs(job.pictureCount * recordLength -
                     static_cast<long long>(file.size()));
  Check(twiceOff <= recordLength);
  if (twiceOff == recordLength) Check(job.pictureCount % 2 == 0);

  const int16_t last = std::max<int16_t>(job.pictureCount, 1);
  for (const int16_t n :
       {int16_t{1}, last, static_cast<int16_t>(1 + choice % (last + 1))}) {
    const std::string picture = ReadPicture(machine, job, n);
    Check(picture == ExpectedPicture(file, dat, n));
    CheckBands(fixture.settings, picture);
  }

  job.nextPicture = static_cast<int16_t>(1 + (choice >> 4) % last);
  const int steps = std::min(job.pictureCount + 1, 12);
  for (int step = 0; step < steps; ++step) {
    const int16_t n = job.nextPicture;
    const std::string picture = ReadNextPicture(machine, job);
    Check(picture == ExpectedPicture(file, dat, n));
    Check(job.nextPicture == (n < job.pictureCount ? n + 1 : 1));
  }

  // Bands of a short and of an overlong picture.
  const std::string first = ExpectedPicture(file, dat, 1);
  CheckBands(fixture.settings,
             std::string_view(first).substr(0, shortLength % 100 * 6));
  CheckBands(fixture.settings, first + file.substr(0, shortLength));

  machine.CloseFile(1);
  Check(fixture.handler.failures == 0);
  return 0;
}
