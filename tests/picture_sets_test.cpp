// Picture sets found on a drive by the picture-set list's rules, and the
// picture format's dots and kinds.
#include "platform/picture_sets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/memory_drive.h"

namespace vantrel {
namespace {

TEST(PictureSetsTest, WholeSetsOfValidNamesInNameOrder) {
  MemoryDrive drive;
  for (const char* name :
       {"home.dat", "HOME.NAM", "BIRDS.SHP", "birds.sdr", "ONLY.DAT",
        "LONELY.NAM", "TOOLONGNAME.DAT", "TOOLONGNAME.NAM", "MIXED.SHP",
        "MIXED.NAM", "A+B.DAT", "A+B.NAM", "PICS/IN.DAT", "PICS/IN.NAM"}) {
    drive.AddFile(name, "");
  }
  // A directory named like a companion file counts as the program counts
  // it.
  drive.AddDirectory("OLD.SDR");
  drive.AddFile("OLD.SHP", "");
  DosEntries entries;
  ASSERT_EQ(ScanForSets(drive, {}, entries), 0);
  std::vector<std::string> found;
  for (const FoundSet& set : SetsAmong(entries)) {
    found.push_back(set.DosName() + " " + set.pictureFile + " " +
                    set.companionFile);
  }
  EXPECT_EQ(found, (std::vector<std::string>{"BIRDS.SHP BIRDS.SHP birds.sdr",
                                             "HOME.DAT home.dat HOME.NAM",
                                             "OLD.SHP OLD.SHP OLD.SDR"}));
  const FoundSet only = SetAmong(entries, "ONLY", pictureSetKinds[0]);
  EXPECT_EQ(only.pictureFile, "ONLY.DAT");
  EXPECT_TRUE(only.companionFile.empty());
  EXPECT_FALSE(only.Complete());
  entries.clear();
  ASSERT_EQ(ScanForSets(drive, {"PICS"}, entries), 0);
  ASSERT_EQ(SetsAmong(entries).size(), 1u);
}

TEST(PictureFormatTest, DotsAndKinds) {
  Picture picture;
  picture.SetDot(0, 0);
  picture.SetDot(87, 51);
  picture.SetDot(9, 1);
  EXPECT_EQ(picture.bytes()[0], '\x80');
  EXPECT_EQ(picture.bytes()[pictureBytes - 1], '\x01');
  EXPECT_EQ(picture.bytes()[11 + 1], '\x40');
  EXPECT_TRUE(picture.DotAt(9, 1));
  EXPECT_FALSE(picture.DotAt(8, 1));
  // A short picture is filled out with blank rows.
  EXPECT_EQ(Picture(std::string(3, '\xff')).bytes().size(),
            static_cast<size_t>(pictureBytes));
  EXPECT_EQ(KindOf("DAT"), &pictureSetKinds[0]);
  EXPECT_EQ(KindOf("NAM"), &pictureSetKinds[0]);
  EXPECT_EQ(KindOf("SDR"), &pictureSetKinds[1]);
  EXPECT_EQ(KindOf("dat"), nullptr);
  EXPECT_EQ(KindOf("TXT"), nullptr);
}

}  // namespace
}  // namespace vantrel
