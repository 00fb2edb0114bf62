// The picture tool's four verbs: list the picture sets of a directory or
// the pictures of a set, show pictures in the terminal, export them as
// images, text art or a contact sheet, and import images into a set.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "pictures/dots.h"
#include "pictures/set_files.h"

namespace vantrel::pictures {

// Picture numbers as ranges from first to last; empty means every picture.
struct PictureSelection {
  std::vector<std::pair<int, int>> ranges;  // last 0: to the end
};

struct ListRequest {
  std::filesystem::path target = ".";  // a directory or a set
};

struct ShowRequest {
  std::filesystem::path set;
  PictureSelection selection;
  int columns = 0;  // 0: the terminal's width
  bool plain = false;
  bool dotGrid = false;  // a braille dot a printed dot, not the paper's shape
};

enum class ExportFormat { Png, Pbm, TextArt };

struct ExportRequest {
  std::filesystem::path set;
  PictureSelection selection;
  std::optional<std::filesystem::path> directory;  // one image a picture
  ExportFormat format = ExportFormat::Png;
  int scale = 1;
  bool dotGrid = false;  // PNG images of square dots, not the paper's shape
  std::optional<std::filesystem::path> sheet;  // .pdf or .png
  bool overwrite = false;
};

struct ImportRequest {
  std::filesystem::path set;
  std::vector<std::filesystem::path> images;  // files, or directories of them
  WriteMode mode = WriteMode::New;
  std::vector<std::string> names;  // UTF-8; the rest from the file names
  ToningChoice toning;
  bool invert = false;
};

enum class Verb { List, Show, Export, Import };

struct PicturesCommand {
  Verb verb = Verb::List;
  ListRequest list;
  ShowRequest show;
  ExportRequest exportTo;
  ImportRequest import;
};

// Where the verbs write, and what the terminal can show.
struct ToolOutput {
  std::ostream& out;
  bool utf8 = true;
  int terminalColumns = 80;
};

// Runs one verb; a failure is a PicturesError with the message for the
// user, and leaves every set and export file as it was.
// drive serves the host's file system from its root: the sets are found
// on it.
void RunPictures(const PicturesCommand& command, Drive& drive,
                 const ToolOutput& output);

}  // namespace vantrel::pictures
