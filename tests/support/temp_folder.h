#pragma once

#include <string>

namespace ks::test {

// A fresh folder in the system's temporary folder, deleted with everything in it (read-only files
// included) when the object ends.
class temp_folder {
public:
    temp_folder();
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::wstring& path() const noexcept { return path_; }
    // path() + "\" + relative
    std::wstring operator/(const std::wstring& relative) const { return path_ + L'\\' + relative; }

private:
    std::wstring path_;
};

// Deletes a file or a folder tree, clearing read-only attributes first. Missing paths are fine.
void delete_tree(const std::wstring& path);

// Creates every folder of a path.
void make_folders(const std::wstring& path);

void write_file(const std::wstring& path, const std::string& bytes);
std::string read_file(const std::wstring& path);
bool path_exists(const std::wstring& path);

// The folder of the running test program.
std::wstring test_program_folder();

} // namespace ks::test
