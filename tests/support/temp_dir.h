// A fresh directory for one test, and the whole-file reads and writes that
// tests do in it.
#ifndef KORVAN_TESTS_SUPPORT_TEMP_DIR_H
#define KORVAN_TESTS_SUPPORT_TEMP_DIR_H

#include <filesystem>
#include <string>

class TempDir {
  public:
    /// Makes a new private directory in the system's temporary folder; a
    /// failure fails the running test.
    TempDir();
    /// Removes the directory with everything in it, after giving this user
    /// back the right to enter and change every folder a test locked down.
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

  private:
    std::filesystem::path m_path;
};

/// The file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
/// Replaces the file's bytes; a failure fails the running test.
void WriteFileBytes(const std::string& path, const std::string& bytes);

#endif  // KORVAN_TESTS_SUPPORT_TEMP_DIR_H
