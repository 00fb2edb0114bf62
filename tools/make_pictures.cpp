// Makes the sample picture library from text art.
//
//   make_pictures <art directory> <output directory>
//
// The art directory holds one folder per picture set, <SETNAME>.dat or
// <SETNAME>.shp, and in it one file per picture, <NN>-<name>.txt, taken in
// name order. A picture is 52 lines of exactly 88 characters, "#" a dot and
// "." blank paper. Each set becomes <SETNAME>.DAT with <SETNAME>.NAM, or
// <SETNAME>.SHP with <SETNAME>.SDR; the companion file lists the pictures'
// names, one a line, with DOS line ends.
//
// An SHP record is 4 bytes (the picture number, 2 bytes little-endian, and
// 2 zero bytes), the 572 picture bytes and 1 zero byte.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 88 columns divide evenly into 11 bytes a row, and 52 rows of 11 bytes give the 572 bytes of a
// picture. A width that is no multiple of 8 would break the byte arithmetic in ReadArt.
constexpr int artRows = 52;
constexpr int artColumns = 88;
constexpr int pictureBytes = artRows * artColumns / 8;

// Carries a finished message up to main, which prints it and ends with status 1.
struct ArtError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Picture {
  std::string name;
  std::string bytes;  // 572
};

// Throws and so never returns, which lets callers go on without a check. Line numbers start at 1;
// a line of 0 means the complaint is about the whole file or folder, and the number is left out.
[[noreturn]] void Reject(const fs::path& file, int line,
                         const std::string& what) {
  std::ostringstream message;
  message << file.string();
  if (line > 0) message << ":" << line;
  message << ": " << what;
  throw ArtError(message.str());
}

// A DOS base name: 1 to 8 capital letters, digits or "_".
bool IsSetName(const std::string& name) {
  if (name.empty() || name.size() > 8) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
  });
}

// The part before the first dash must be digits only, and later dashes belong to the name:
// "07-oak-tree.txt" gives "oak-tree". The digits serve only for sorting and are not kept.
std::string PictureName(const fs::path& file) {
  const std::string stem = file.stem().string();
  const size_t dash = stem.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == stem.size() ||
      !std::all_of(stem.begin(), stem.begin() + static_cast<long>(dash),
                   [](unsigned char ch) { return std::isdigit(ch) != 0; })) {
    Reject(file, 0, "name must be <NN>-<picture-name>.txt");
  }
  return stem.substr(dash + 1);
}

Picture ReadArt(const fs::path& file) {
  // Binary mode keeps a carriage return in the row, so art saved with DOS line ends is rejected as
  // 89 characters wide.
  std::ifstream in(file, std::ios::binary);
  if (!in) Reject(file, 0, "cannot be read");
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  if (!text.empty() && text.back() == '\n') text.pop_back();

  Picture picture{PictureName(file), std::string(pictureBytes, '\0')};
  std::istringstream lines(text);
  std::string row;
  int line = 0;
  while (std::getline(lines, row)) {
    ++line;
    // Checked before any dot is stored, so the byte index below cannot pass 571, the last byte of
    // the picture.
    if (line > artRows) Reject(file, line, "more than 52 lines");
    if (row.size() != artColumns) {
      Reject(file, line,
             "line has " + std::to_string(row.size()) + " characters, not 88");
    }
    for (int column = 0; column < artColumns; ++column) {
      const char ch = row[column];
      if (ch == '#') {
        picture.bytes[(line - 1) * 11 + column / 8] |=
            static_cast<char>(0x80 >> (column % 8));
      } else if (ch != '.') {
        Reject(file, line,
               "column " + std::to_string(column + 1) +
                   ": only \"#\" and \".\" may be used");
      }
    }
  }
  if (line != artRows) {
    Reject(file, line, "has " + std::to_string(line) + " lines, not 52");
  }
  return picture;
}

void WriteFile(const fs::path& file, const std::string& bytes) {
  // Binary mode matters because picture bytes may equal a line feed, and the names already have
  // their DOS line ends.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw ArtError(file.string() + ": cannot be written");
}

// Builds both files in memory and writes them only after every picture has been read, so bad art
// leaves this set's files untouched. Sets made earlier in the same run stay written.
void MakeSet(const fs::path& folder, const fs::path& outDir) {
  const std::string setName = folder.stem().string();
  std::string kind = folder.extension().string();
  // The extension may be in either case, but the set name must already be in capitals.
  std::transform(kind.begin(), kind.end(), kind.begin(),
                 [](unsigned char ch) { return std::tolower(ch); });
  if (!IsSetName(setName) || (kind != ".dat" && kind != ".shp")) {
    Reject(folder, 0,
           "a set folder is <SETNAME>.dat or <SETNAME>.shp, SETNAME 1 to 8 "
           "capitals, digits or _");
  }

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".txt") {
      files.push_back(entry.path());
    }
  }
  // Directory order is unspecified, so sorting fixes the picture numbers. Names compare as text:
  // "10-b.txt" comes before "2-a.txt", so the digits need leading zeros.
  std::sort(files.begin(), files.end());
  if (files.empty()) Reject(folder, 0, "holds no pictures");

  std::string data;
  std::string names;
  int number = 0;
  for (const fs::path& file : files) {
    const Picture picture = ReadArt(file);
    // Counts position in the sorted list from 1, whatever digits the file name has.
    ++number;
    if (kind == ".shp") {
      // Low byte first: picture 258 is stored as 2, 1.
      data += static_cast<char>(number & 0xFF);
      data += static_cast<char>((number >> 8) & 0xFF);
      // The length is given because a literal of zero bytes would be taken as an empty string.
      data += std::string(2, '\0');
      data += picture.bytes;
      data += '\0';
    } else {
      data += picture.bytes;
    }
    names += picture.name + "\r\n";
  }
  const bool shp = kind == ".shp";
  WriteFile(outDir / (setName + (shp ? ".SHP" : ".DAT")), data);
  WriteFile(outDir / (setName + (shp ? ".SDR" : ".NAM")), names);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_pictures <art directory> <output directory>\n";
    return 2;
  }
  const fs::path artDir = argv[1];
  const fs::path outDir = argv[2];
  try {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(artDir)) {
      // Loose files are ignored, but every folder here must be a valid set, or the run stops at
      // it.
      if (entry.is_directory()) folders.push_back(entry.path());
    }
    std::sort(folders.begin(), folders.end());
    if (folders.empty()) Reject(artDir, 0, "holds no picture sets");
    fs::create_directories(outDir);
    for (const fs::path& folder : folders) MakeSet(folder, outDir);
  } catch (const ArtError& error) {
    std::cerr << "make_pictures: " << error.what() << "\n";
    return 1;
  } catch (const fs::filesystem_error& error) {
    std::cerr << "make_pictures: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
