// Picture files: opening, counting and reading pictures by number.
#include "printing/picture_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host_drive.h"
#include "platform/memory/test_machine.h"
#include "recording_handler.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Stands in for the armed trap: keeps every failure and answers with
// respond (Ignore when not set).
// Bytes whose value tells their offset apart (modulo 251, a prime, so no
// record length lines up with it).
std::string Numbered(size_t length) {
  std::string bytes(length, '\0');
  // Offset 572, where the second DAT record starts, holds 572 - 2 * 251 = 70, so a read from the
  // wrong record or a shifted one does not match.
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// Gives each test its own disk with A:\PICS and a job for the set BIRDS there. Tests write the
// file first and then open it, except those about a missing file.
class PictureFileTest : public testing::Test {
 protected:
  PictureFileTest() {
    tm.MakeDirectory('A', "PICS");
    tm.machine.SetFailureHandler(&handler);
    job.drive = "A:";
    job.path = "\\PICS\\";
    job.setName = "BIRDS";
    job.dataExtension = ".DAT";
  }

  void Write(const std::string& name, const std::string& bytes) {
    tm.WriteFile('A', "PICS/" + name, bytes);
  }
  // Opening also counts: the tests read job.pictureCount straight after this call.
  void Open(const std::string& extension) {
    job.dataExtension = extension;
    OpenPictureFile(tm.machine, job);
  }

  TestMachine tm;
  RecordingHandler handler;
  PrintJob job;
};

// A file length in bytes and the count that opening must find for it.
struct CountCase {
  const char* extension;
  size_t length;
  int16_t count;
};

class PictureCount : public PictureFileTest,
                     public testing::WithParamInterface<CountCase> {};

TEST_P(PictureCount, IsTheLengthInRecordsRoundedHalfToEven) {
  const CountCase& c = GetParam();
  Write(std::string("BIRDS") + c.extension, Numbered(c.length));
  Open(c.extension);
  EXPECT_EQ(job.pictureCount, c.count);
  EXPECT_TRUE(handler.errors.empty());
  // The file stays open as number 1, for the reads that follow the count.
  EXPECT_TRUE(tm.disk.IsOpen(1));
}

// A DAT record has 572 bytes and a SHP record 577. As 577 is odd, no SHP file ends on an exact
// half: 288 extra bytes round down and 289 round up.
INSTANTIATE_TEST_SUITE_P(
    Lengths, PictureCount,
    testing::Values(CountCase{".DAT", 1144, 2},  // two whole records
                    CountCase{".DAT", 858, 2},   // 1.5 goes up to even 2
                    CountCase{".DAT", 1430, 2},  // 2.5 goes down to even 2
                    CountCase{".DAT", 286, 0},   // 0.5 goes down to 0
                    CountCase{".DAT", 1000, 2},  // 1.75
                    CountCase{".DAT", 0, 0}, CountCase{".SHP", 1731, 3},
                    CountCase{".SHP", 577 + 288, 1},  // just under half
                    CountCase{".SHP", 577 + 289, 2}));

// 1000 bytes are 1.75 records, counted as 2, so picture 2 is there to be read although only 1000 -
// 572 = 428 of its bytes exist. The other 144 must be zeros.
TEST_F(PictureFileTest, DatPictureRunsPastTheEndOfTheFileIntoZeros) {
  const std::string file = Numbered(1000);
  Write("BIRDS.DAT", file);
  Open(".DAT");
  const std::string picture = ReadPicture(tm.machine, job, 2);
  ASSERT_EQ(picture.size(), 572u);
  // Rows 1 to 38 and the first 10 bytes of row 39 come from the file.
  EXPECT_EQ(picture.substr(0, 428), file.substr(572));
  EXPECT_EQ(picture.substr(428), std::string(144, '\0'));
  EXPECT_EQ(ReadPicture(tm.machine, job, 1), file.substr(0, 572));
  // Beyond the last picture: blank, and no failure.
  EXPECT_EQ(ReadPicture(tm.machine, job, 9), std::string(572, '\0'));
  EXPECT_TRUE(handler.errors.empty());
}

// A SHP record is 4 + 572 + 1 = 577 bytes. Picture 2 therefore starts at 577 + 4 = 581, and its
// last byte is at 1152.
TEST_F(PictureFileTest, ShpPictureLeavesOutTheFourBytesBeforeAndOneAfter) {
  const std::string file = Numbered(1731);
  Write("BIRDS.SHP", file);
  Open(".SHP");
  for (int16_t n = 1; n <= 3; ++n) {
    EXPECT_EQ(ReadPicture(tm.machine, job, n),
              file.substr(577 * (n - 1) + 4, 572))
        << "picture " << n;
  }
}

TEST_F(PictureFileTest, SmallLetterDatSelectsDatRecordsAndTheDatName) {
  // 60 DAT records would count 59 as SHP records.
  const std::string file = Numbered(572 * 60);
  Write("BIRDS.DAT", file);
  Open(".dat");
  EXPECT_EQ(job.pictureCount, 60);
  // Picture 2 starts right at 572, with no leading bytes skipped, so reading follows the DAT
  // layout as well as counting does.
  EXPECT_EQ(ReadPicture(tm.machine, job, 2), file.substr(572, 572));
  EXPECT_TRUE(handler.errors.empty());
}

TEST_F(PictureFileTest, ReadNextPictureMovesOnAndWrapsAfterTheLast) {
  const std::string file = Numbered(572 * 5);
  Write("BIRDS.DAT", file);
  Open(".DAT");
  ASSERT_EQ(job.pictureCount, 5);
  job.nextPicture = 4;
  const std::vector<int> expected = {4, 5, 1, 2};
  for (int n : expected) {
    EXPECT_EQ(ReadNextPicture(tm.machine, job), file.substr(572 * (n - 1), 572))
        << "picture " << n;
  }
  // nextPicture names the picture still to be read, not the last one read: after 4, 5, 1 and 2 it
  // is 3.
  EXPECT_EQ(job.nextPicture, 3);
}

TEST_F(PictureFileTest, MissingFileWithRetryOpensOnceItIsThere) {
  // The file appears while the failure is being answered, so the second attempt finds it and 53 is
  // recorded just once.
  handler.respond = [&](int16_t) {
    Write("BIRDS.DAT", Numbered(572 * 3));
    return Verdict::Retry;
  };
  Open(".DAT");
  EXPECT_EQ(handler.errors, std::vector<int16_t>{53});
  EXPECT_EQ(job.pictureCount, 3);
  EXPECT_TRUE(tm.disk.IsOpen(1));
}

TEST_F(PictureFileTest, MissingFileWithIgnoreCountsNothingAndMakesNoFile) {
  job.pictureCount = 7;  // left from an earlier job
  Open(".DAT");
  // One question: once ignored, the failure is not asked again.
  EXPECT_EQ(handler.errors, std::vector<int16_t>{53});
  EXPECT_EQ(job.pictureCount, 0);
  EXPECT_FALSE(tm.disk.IsOpen(1));
  Listing listing;
  // The fixture made the directory, so 53 from listing it means that the failed open left no file
  // behind.
  EXPECT_EQ(tm.disk.List("A:\\PICS\\", listing), 53);
}

class OverflowingCount : public PictureFileTest {
 protected:
  // A file of the given length.
  void Size(long long length) {
    // Only the length matters for the count, so the content is all zeros.
    Write("BIRDS.DAT", std::string(static_cast<size_t>(length), '\0'));
  }
};

TEST_F(OverflowingCount, AboveSixteenBitsFailsWithSixAndStaysZeroOnIgnore) {
  // 32768.17 records round to 32768, one more than an int16_t holds.
  Size(32768LL * 572 + 100);
  Open(".DAT");
  EXPECT_EQ(handler.errors, std::vector<int16_t>{6});
  EXPECT_EQ(job.pictureCount, 0);
}

TEST_F(OverflowingCount, RetryCountsTheFileAgain) {
  Size(40000LL * 572);
  // The file shrinks before Retry is answered. The count comes out as 32767 only if the length is
  // measured again; with the old length the failure would repeat.
  handler.respond = [&](int16_t) {
    Size(32767LL * 572);
    return Verdict::Retry;
  };
  Open(".DAT");
  EXPECT_EQ(handler.errors, std::vector<int16_t>{6});
  EXPECT_EQ(job.pictureCount, 32767);
}

TEST_F(OverflowingCount, RoundingDecidesAtTheLargestCount) {
  // 32767.5 records round to the even 32768, one too many.
  Size(32767LL * 572 + 286);
  Open(".DAT");
  EXPECT_EQ(handler.errors, std::vector<int16_t>{6});

  // Closes the file left open by the first half and forgets its error, so that the second half
  // starts fresh.
  tm.disk.CloseAll();
  handler.errors.clear();
  // One byte less than half a record rounds down to 32767, the largest count that fits.
  Size(32767LL * 572 + 285);
  Open(".DAT");
  EXPECT_TRUE(handler.errors.empty());
  EXPECT_EQ(job.pictureCount, 32767);
}

// The art a picture of the sample library was made from, as picture data.
std::string FromArt(const fs::path& file) {
  std::ifstream in(file);
  // Starts blank, so short lines and missing rows leave their dots unset.
  std::string picture(572, '\0'), line;
  for (int row = 0; std::getline(in, line) && row < 52; ++row) {
    for (size_t column = 0; column < line.size() && column < 88; ++column) {
      if (line[column] == '#') {
        // Eleven bytes a row, the leftmost dot in the highest bit: row 1, column 10 is byte 11 + 1
        // = 12, bit 0x80 >> 2 = 0x20.
        picture[row * 11 + column / 8] |=
            static_cast<char>(0x80 >> (column % 8));
      }
    }
  }
  return picture;
}

TEST(SamplePictures, EverySetOpensWithItsCompanionAndHoldsItsArt) {
  const fs::path art =
      fs::path(VANTREL_TEST_DATA).parent_path().parent_path() / "pictures";
  TestMachine tm;
  tm.disk.MapDrive('P', std::make_unique<HostDrive>(VANTREL_PICTURES));
  int sets = 0;
  for (const auto& folder : fs::directory_iterator(art)) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      files.push_back(entry.path());
    }
    // Directory iteration has no fixed order. The sorted names give the picture numbers: the first
    // file is picture 1.
    std::sort(files.begin(), files.end());
    const std::string setName = folder.path().stem().string();
    const bool dat = folder.path().extension() == ".dat";
    SCOPED_TRACE(setName);
    EXPECT_TRUE(fs::exists(fs::path(VANTREL_PICTURES) /
                           (setName + (dat ? ".NAM" : ".SDR"))));

    PrintJob job{"P:", "", setName, dat ? ".DAT" : ".SHP"};
    OpenPictureFile(tm.machine, job);
    // Stops here on a wrong count, since comparing picture by picture would then say little.
    ASSERT_EQ(job.pictureCount, static_cast<int16_t>(files.size()));
    for (size_t n = 1; n <= files.size(); ++n) {
      const std::string picture =
          ReadPicture(tm.machine, job, static_cast<int16_t>(n));
      EXPECT_EQ(picture, FromArt(files[n - 1])) << files[n - 1];
      // An art file that cannot be read and a picture beyond the end of the set both come out
      // blank and would match each other, so blank is refused.
      EXPECT_NE(picture, std::string(572, '\0')) << files[n - 1];
    }
    tm.disk.CloseAll();
    ++sets;
  }
  // Without this, an empty art directory would pass with nothing compared.
  EXPECT_GE(sets, 3);
}

}  // namespace
}  // namespace vantrel
