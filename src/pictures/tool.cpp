#include "pictures/tool.h"

#include <sys/stat.h>

#include <algorithm>
#include <iomanip>

#include "pictures/contact_sheet.h"
#include "pictures/images.h"
#include "pictures/names.h"
#include "pictures/picture_rows.h"
#include "pictures/safe_files.h"
#include "platform/ascii.h"
#include "platform/host/same_file.h"
#include "platform/plural.h"

namespace vantrel::pictures {

namespace {

namespace fs = std::filesystem;

// A path as the user would write it: without a leading "./".
std::string UserPath(const fs::path& path) {
  const fs::path parent = path.parent_path();
  return parent == "." ? path.filename().string() : path.string();
}

// The set's two files, there or not.
std::vector<NamedFile> SetFiles(const SetLocation& set) {
  return {{"the picture file", set.PicturePath()},
          {"the companion file", set.CompanionPath()}};
}

// An output that is an input under another name would be read and
// replaced in one go.
void RefuseToWriteInputs(const std::vector<NamedFile>& outputs,
                         const std::vector<NamedFile>& inputs) {
  if (std::string problem = SameFileProblem(outputs, inputs);
      !problem.empty()) {
    throw PicturesError(problem);
  }
}

bool IsBlank(const std::string& picture) {
  return std::all_of(picture.begin(), picture.end(),
                     [](char byte) { return byte == 0; });
}

bool IsDirectory(const fs::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The indexes (from 0) of the selected pictures of a set of count.
std::vector<size_t> Selected(const PictureSelection& selection, size_t count,
                             const std::string& setName) {
  std::vector<size_t> indexes;
  if (selection.ranges.empty()) {
    for (size_t i = 0; i < count; ++i) indexes.push_back(i);
    return indexes;
  }
  for (const auto& [first, last] : selection.ranges) {
    const int end = last == 0 ? static_cast<int>(count) : last;
    if (static_cast<size_t>(std::max(first, end)) > count) {
      throw PicturesError(setName + " holds " + Plural(count, "picture") +
                          ": there is no picture " +
                          std::to_string(std::max(first, end)));
    }
    for (int n = first; n <= end; ++n)
      indexes.push_back(static_cast<size_t>(n - 1));
  }
  return indexes;
}

void ListSets(Drive& drive, const fs::path& directory,
              const ToolOutput& output) {
  const std::vector<SetLocation> sets = FindSets(drive, directory);
  if (sets.empty()) {
    output.out << "no picture sets in " << directory.string() << "\n";
    return;
  }
  for (const SetLocation& set : sets) {
    // Counted from the length, as the program counts.
    std::error_code error;
    const auto length = fs::file_size(set.PicturePath(), error);
    std::string count;
    if (error) {
      count = "cannot be read: " + error.message();
    } else {
      const long long pictures =
          PictureCount(static_cast<long long>(length), set.kind->recordLength);
      count = Plural(pictures, "picture");
      if (pictures > mostPicturesInSet) {
        count += ", more than the program opens";
      }
    }
    output.out << std::left << std::setw(14) << set.DosName() << count << "\n";
  }
}

void ListPictures(const SetLocation& set, const ToolOutput& output) {
  const PictureSet pictures = ReadSet(set);
  output.out << set.DosName() << ": "
             << Plural(pictures.pictures.size(), "picture");
  if (!pictures.names) {
    output.out << (set.companionFile.empty()
                       ? ", no companion file"
                       : ", " + set.companionFile + " is not a list of names");
  }
  output.out << "\n";
  const int width =
      static_cast<int>(std::to_string(pictures.pictures.size()).size());
  for (size_t i = 0; i < pictures.pictures.size(); ++i) {
    std::string line = DisplayName(pictures.NameOf(i), output.utf8);
    if (IsBlank(pictures.pictures[i])) {
      line += line.empty() ? "(blank)" : "  (blank)";
    }
    output.out << std::right << std::setw(width + 2) << (i + 1)
               << (line.empty() ? "" : "  ") << line << "\n";
  }
}

void List(Drive& drive, const ListRequest& request, const ToolOutput& output) {
  if (IsDirectory(request.target)) {
    ListSets(drive, request.target, output);
    return;
  }
  ListPictures(LocateSet(drive, request.target), output);
}

void Show(Drive& drive, const ShowRequest& request, const ToolOutput& output) {
  const SetLocation set = LocateSet(drive, request.set);
  const PictureSet pictures = ReadSet(set);
  if (pictures.pictures.empty()) {
    throw PicturesError(set.DosName() + " holds no pictures");
  }
  std::vector<ShownPicture> shown;
  for (const size_t i :
       Selected(request.selection, pictures.pictures.size(), set.DosName())) {
    shown.push_back({static_cast<int>(i + 1),
                     DisplayName(pictures.NameOf(i), output.utf8),
                     pictures.pictures[i]});
  }
  const bool utf8 = output.utf8 && !request.plain;
  const int columns =
      request.columns > 0 ? request.columns : output.terminalColumns;
  for (const std::string& line :
       PictureRows(shown, columns, utf8, request.dotGrid)) {
    output.out << line << "\n";
  }
}

std::string ImageFileName(int number, size_t count, const std::string& name,
                          std::string_view extension) {
  const int digits =
      std::max<int>(2, static_cast<int>(std::to_string(count).size()));
  std::string numberText = std::to_string(number);
  numberText.insert(0, static_cast<size_t>(digits) - numberText.size(), '0');
  const std::string part = FileNamePart(name);
  return numberText + (part.empty() ? "" : "-" + part) + std::string(extension);
}

bool IsPdf(const fs::path& path) {
  return AsciiUpper(path.extension().string()) == ".PDF";
}

// The image files a picture can be exported to: one row a format.
struct ImageExport {
  ExportFormat format;
  std::string_view extension;
  std::string_view kind;  // what one file is called in the report
  // The file for picture; title names it where the format holds a comment.
  std::string (*make)(const std::string& picture, const ExportRequest& request,
                      const std::string& title);
};

constexpr ImageExport imageExports[] = {
    {ExportFormat::Png, ".png", "PNG image",
     [](const std::string& picture, const ExportRequest& request,
        const std::string&) {
       return PictureToPng(picture, request.scale, request.dotGrid);
     }},
    {ExportFormat::Pbm, ".pbm", "PBM image",
     [](const std::string& picture, const ExportRequest& request,
        const std::string& title) {
       return PictureToPbm(picture, request.scale, title);
     }},
    {ExportFormat::TextArt, ".txt", "text-art file",
     [](const std::string& picture, const ExportRequest&, const std::string&) {
       return PictureToTextArt(picture);
     }},
};

const ImageExport& ExportOf(ExportFormat format) {
  return *std::find_if(
      std::begin(imageExports), std::end(imageExports),
      [format](const ImageExport& row) { return row.format == format; });
}

void Export(Drive& drive, const ExportRequest& request,
            const ToolOutput& output) {
  const SetLocation set = LocateSet(drive, request.set);
  const PictureSet pictures = ReadSet(set);
  const size_t count = pictures.pictures.size();
  if (count == 0) throw PicturesError(set.DosName() + " holds no pictures");
  const std::vector<size_t> indexes =
      Selected(request.selection, count, set.DosName());

  // Everything is made first and written as one group: all of it or none.
  std::vector<FileContent> files;
  std::vector<fs::path> removed;
  std::string report;
  if (request.directory) {
    const ImageExport& format = ExportOf(request.format);
    std::error_code error;
    fs::create_directories(*request.directory, error);
    if (error) {
      throw PicturesError("cannot make the directory " +
                          request.directory->string() + ": " + error.message());
    }
    for (const size_t i : indexes) {
      const std::string& picture = pictures.pictures[i];
      const std::string name = pictures.NameOf(i);
      FileContent file{
          *request.directory / ImageFileName(static_cast<int>(i + 1), count,
                                             name, format.extension),
          format.make(picture, request,
                      set.DosName() + " " + std::to_string(i + 1) + " " +
                          DisplayName(name, true))};
      files.push_back(std::move(file));
    }
    report += "wrote " + Plural(files.size(), std::string(format.kind)) +
              " to " + request.directory->string() + "\n";
  }

  if (request.sheet) {
    std::vector<SheetEntry> entries;
    for (const size_t i : indexes) {
      entries.push_back({static_cast<int>(i + 1),
                         DisplayName(pictures.NameOf(i), true),
                         pictures.pictures[i]});
    }
    const std::vector<std::string> pages = ContactSheet(
        set.DosName() + ": " + Plural(count, "picture"), entries,
        IsPdf(*request.sheet) ? SheetFormat::Pdf : SheetFormat::Png);
    const size_t first = files.size();
    for (size_t page = 0; page < pages.size(); ++page) {
      files.push_back({PageFileName(*request.sheet, page), pages[page]});
    }
    // The pages of an earlier sheet of this name: in the way of a new one,
    // or, replaced, gone with it, however many there were.
    if (!IsPdf(*request.sheet)) {
      const std::vector<fs::path> earlier = LaterPageFiles(*request.sheet);
      if (!earlier.empty() && !request.overwrite) {
        throw PicturesError(earlier.front().string() + " already exists");
      }
      removed = LaterPageFiles(*request.sheet, pages.size());
    }
    report += "wrote the contact sheet " + files[first].path.string();
    if (pages.size() > 1) {
      report += " to " + files.back().path.filename().string();
    }
    // A PDF sheet is one file however many pages it has.
    report += " (" +
              (IsPdf(*request.sheet) ? std::string()
                                     : Plural(pages.size(), "page") + ", ") +
              Plural(entries.size(), "picture") + ")\n";
  }
  std::vector<NamedFile> outputs;
  for (const FileContent& file : files)
    outputs.emplace_back("the export", file.path);
  for (const fs::path& page : removed) outputs.emplace_back("the export", page);
  RefuseToWriteInputs(outputs, SetFiles(set));
  WriteFilesSafely(files, request.overwrite, removed);
  output.out << report;
}

// The image files named: a directory gives its images in name order.
std::vector<fs::path> ImageFiles(const std::vector<fs::path>& named) {
  std::vector<fs::path> files;
  for (const fs::path& path : named) {
    if (!IsDirectory(path)) {
      files.push_back(path);
      continue;
    }
    std::vector<fs::path> inside;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(path, error)) {
      const fs::path& file = entry.path();
      if (!file.filename().string().starts_with(".") && IsImageFileName(file) &&
          !IsDirectory(file)) {
        inside.push_back(file);
      }
    }
    if (error) {
      throw PicturesError("cannot read the directory " + path.string() + ": " +
                          error.message());
    }
    if (inside.empty()) {
      throw PicturesError(path.string() +
                          " holds no images (.png, .pbm, .pgm, .ppm, .pnm or "
                          ".txt)");
    }
    std::sort(inside.begin(), inside.end());
    files.insert(files.end(), inside.begin(), inside.end());
  }
  return files;
}

void Import(Drive& drive, const ImportRequest& request,
            const ToolOutput& output) {
  const SetLocation set = LocateSet(drive, request.set);
  const bool exists = !set.pictureFile.empty() || !set.companionFile.empty();
  if (exists && request.mode == WriteMode::New) {
    throw PicturesError(UserPath(set.directory / set.DosName()) +
                        " already exists: --append adds the pictures to it, "
                        "--replace writes it anew");
  }
  const std::vector<fs::path> files = ImageFiles(request.images);
  std::vector<NamedFile> images;
  for (const fs::path& file : files) images.emplace_back("the image", file);
  RefuseToWriteInputs(SetFiles(set), images);
  if (request.names.size() > files.size()) {
    throw PicturesError(Plural(request.names.size(), "name") + " given for " +
                        Plural(files.size(), "image"));
  }
  std::vector<std::string> pictures;
  std::vector<std::string> names;
  for (size_t i = 0; i < files.size(); ++i) {
    const InkImage image =
        DecodeImage(ReadWholeFile(files[i]), request.invert, files[i].string());
    pictures.push_back(ImageToPicture(image, request.toning));
    names.push_back(i < request.names.size() ? NameFromUtf8(request.names[i])
                                             : NameFromImageFile(files[i]));
  }
  const WriteResult result = WriteSet(set, pictures, names, request.mode);
  const int first = result.firstNumber;
  const int last = first + static_cast<int>(pictures.size()) - 1;
  output.out << UserPath(set.PicturePath()) << ": ";
  if (first == 1) {
    output.out << Plural(pictures.size(), "picture") << "\n";
  } else if (first == last) {
    output.out << "picture " << first << " added\n";
  } else {
    output.out << "pictures " << first << " to " << last << " added\n";
  }
  if (result.droppedBytes > 0) {
    output.out << "  " << Plural(result.droppedBytes, "byte")
               << " at the end of the old file, less than half a picture "
                  "and never counted as one, are left out\n";
  }
  if (result.namesKept) {
    output.out << "  " << set.companionFile
               << " is not a list of names and stays as it was\n";
  }
}

}  // namespace

void RunPictures(const PicturesCommand& command, Drive& drive,
                 const ToolOutput& output) {
  switch (command.verb) {
    case Verb::List:
      List(drive, command.list, output);
      break;
    case Verb::Show:
      Show(drive, command.show, output);
      break;
    case Verb::Export:
      Export(drive, command.exportTo, output);
      break;
    case Verb::Import:
      Import(drive, command.import, output);
      break;
  }
}

}  // namespace vantrel::pictures
