// Settings files in the INI format: "[Section]" lines, "Key=Value" lines below them,
// comments (";") and blank lines kept. Section and key names compare without case (ASCII
// letters). Every write goes to the file at once and in place: a changed value keeps its
// line, a new key goes after the last key of its section, a new section at the end, and
// everything else in the file stays as it was. A file that does not exist reads as empty
// and is created by the first write.
#pragma once

#include "platform/rtl/Classes.h"

#include <string>
#include <vector>

class TIniFile : public TObject {
public:
  explicit TIniFile(const std::string& fileName);
  const std::string& GetFileName() const { return FFileName; }

  // The value of key in section (blanks around it removed, and one pair of enclosing
  // double or single quotes), or def when there is none.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def);
  // Writes key=value into section (the file is written at once; EFCreateError
  // "Cannot create file %s" when it cannot be).
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  // A decimal or "$"/"0x" hexadecimal integer, or def when the value is missing or not one.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def);
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  // "0" is false, any other integer true; def when missing or not an integer.
  bool ReadBool(const std::string& section, const std::string& key, bool def);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  bool SectionExists(const std::string& section);
  bool ValueExists(const std::string& section, const std::string& key);
  // The section names, in file order.
  void ReadSections(TStrings* strings);
  // The keys of section, in file order.
  void ReadSection(const std::string& section, TStrings* strings);
  // The "key=value" lines of section.
  void ReadSectionValues(const std::string& section, TStrings* strings);
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& key);
  // Writes the file (writes already do; kept for callers of the buffered kind).
  void UpdateFile();

private:
  void Load();
  void Save();
  // Index of the section's header line, or -1.
  int FindSection(const std::string& section) const;
  // Index of the key's line within the section starting at header, or -1.
  int FindKey(int header, const std::string& key) const;
  // One past the last line of the section starting at header.
  int SectionEnd(int header) const;

  std::string FFileName;
  std::vector<std::string> FLines;
};
