// A fresh folder for one test, removed with everything in it when the test ends; the
// test suites of the run-time and of the layers above share it.
#pragma once

#include "platform/rtl/SysUtils.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class TempFolder {
public:
  TempFolder() {
    static int serial = 0;
    FPath = std::filesystem::temp_directory_path() /
            ("vellumor_test_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }

  // The folder as a wide name, with a trailing "/".
  std::u16string Wide() const { return UTF8Decode(FPath.string() + "/"); }
  // Writes bytes to a file of the folder named in UTF-8; returns its wide full name.
  std::u16string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(FPath / name, std::ios::binary) << bytes;
    return Wide() + UTF8Decode(name);
  }
  std::string Read(const std::u16string& wideName) const {
    std::ifstream f(UTF8Encode(wideName), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  const std::filesystem::path& Path() const { return FPath; }

private:
  std::filesystem::path FPath;
};
