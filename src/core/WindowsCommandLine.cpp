/*
 * Builds a Windows command line from UTF-8 program and argument strings, and lists the places
 * where a bare program name could be found in a PATH-style list. Wide converts strict UTF-8 to
 * UTF-16 and yields nothing for NUL, overlong forms, surrogates, code points above U+10FFFF or
 * cut-off sequences. CommandLine quotes the program as it is and each argument through
 * QuotedArgument, and gives up once the line exceeds kMaxCommandLine. ProgramCandidates splits the
 * list at ';', keeps only fully qualified folders and adds ".exe" to a name without a dot.
 */
#include "core/WindowsCommandLine.h"

namespace twdesktop::wincmd {

namespace {

// The number of continuation bytes a lead byte announces and the smallest code point such a
// sequence may carry; nullopt for a byte that cannot start a character.
struct TLead {
  // Bits holds the lead byte's payload bits, into which each continuation byte's six bits are
  // shifted.
  int Continuations;
  char32_t Minimum;
  char32_t Bits;
};

std::optional<TLead> LeadOf(unsigned char AByte) {
  if (AByte < 0x80) return TLead{0, 0, AByte};
  if ((AByte & 0xE0) == 0xC0) return TLead{1, 0x80, AByte & 0x1Fu};
  if ((AByte & 0xF0) == 0xE0) return TLead{2, 0x800, AByte & 0x0Fu};
  // For 80..BF and F8..FF no lead is returned. F5..F7 pass this test, but their code points exceed
  // 0x10FFFF and are rejected after decoding.
  if ((AByte & 0xF8) == 0xF0) return TLead{3, 0x10000, AByte & 0x07u};
  return std::nullopt;
}

bool IsSeparator(wchar_t AChar) {
  return AChar == L'\\' || AChar == L'/';
}

bool IsDriveLetter(wchar_t AChar) {
  return (AChar >= L'A' && AChar <= L'Z') || (AChar >= L'a' && AChar <= L'z');
}

// "C:\..." or "\\server\..." (also "\\?\..."): a folder that does not depend on the current
// drive or folder.
bool IsFullyQualified(std::wstring_view AFolder) {
  if (AFolder.size() >= 3 && IsDriveLetter(AFolder[0]) && AFolder[1] == L':' &&
      IsSeparator(AFolder[2])) {
    return true;
  }
  return AFolder.size() >= 3 && IsSeparator(AFolder[0]) && IsSeparator(AFolder[1]);
}

}  // namespace

std::optional<std::wstring> Wide(std::string_view AText) {
  std::wstring Result;
  Result.reserve(AText.size());
  for (size_t I = 0; I < AText.size();) {
    const std::optional<TLead> Lead = LeadOf(static_cast<unsigned char>(AText[I]));
    // Fewer bytes remain than the sequence needs. For example, "\xE2\x82" at I = 0 leaves 2 bytes,
    // and 2 <= 2 continuations, so the conversion fails.
    if (!Lead || AText.size() - I <= static_cast<size_t>(Lead->Continuations)) {
      return std::nullopt;
    }
    char32_t Code = Lead->Bits;
    for (int K = 1; K <= Lead->Continuations; ++K) {
      const auto Next = static_cast<unsigned char>(AText[I + static_cast<size_t>(K)]);
      if ((Next & 0xC0) != 0x80) return std::nullopt;
      Code = (Code << 6) | (Next & 0x3Fu);
    }
    // Minimum rejects overlong forms. For example, C0 AF decodes to 0x2F, which is below 0x80.
    if (Code == 0 || Code < Lead->Minimum || Code > 0x10FFFF ||
        (Code >= 0xD800 && Code <= 0xDFFF)) {
      return std::nullopt;
    }
    // Above U+FFFF the code point becomes a surrogate pair. U+1F600 leaves 0xF600 after the
    // subtraction, which gives 0xD800 + 0x3D = 0xD83D, then 0xDC00 + 0x200 = 0xDE00.
    if (Code >= 0x10000) {
      Code -= 0x10000;
      Result += static_cast<wchar_t>(0xD800 + (Code >> 10));
      Result += static_cast<wchar_t>(0xDC00 + (Code & 0x3FF));
    } else {
      Result += static_cast<wchar_t>(Code);
    }
    I += static_cast<size_t>(Lead->Continuations) + 1;
  }
  return Result;
}

std::wstring QuotedArgument(std::wstring_view AArg) {
  // An argument goes unquoted only when it is non-empty and holds no blank, tab, newline, vertical
  // tab or quote. An empty argument becomes "".
  if (!AArg.empty() && AArg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(AArg);
  }
  std::wstring Result = L"\"";
  size_t Backslashes = 0;
  // Backslashes are counted until their meaning is known. For example, a\"b becomes "a\\\"b": one
  // backslash before a quote gives three backslashes plus the quote.
  for (const wchar_t C : AArg) {
    if (C == L'\\') {
      ++Backslashes;
      continue;
    }
    if (C == L'"') {
      // Each backslash before a quote is doubled, and the quote itself gets one more.
      Result.append(Backslashes * 2 + 1, L'\\');
    } else {
      Result.append(Backslashes, L'\\');
    }
    Backslashes = 0;
    Result += C;
  }
  // Backslashes before the closing quote would escape it.
  Result.append(Backslashes * 2, L'\\');
  Result += L'"';
  return Result;
}

std::optional<std::wstring> CommandLine(std::string_view AProgram,
                                        const std::vector<std::string>& AArgs) {
  // The program is wrapped in quotes without any escaping, so a quote inside it is refused
  // outright.
  if (AProgram.empty() || AProgram.find('"') != std::string_view::npos) return std::nullopt;
  std::optional<std::wstring> Program = Wide(AProgram);
  if (!Program) return std::nullopt;
  std::wstring Line = L"\"" + *Program + L"\"";
  for (const std::string& Arg : AArgs) {
    std::optional<std::wstring> WideArg = Wide(Arg);
    if (!WideArg) return std::nullopt;
    Line += L' ';
    Line += QuotedArgument(*WideArg);
    // The check inside the loop stops building as soon as the limit is passed. The check after the
    // loop covers a call with no arguments.
    if (Line.size() > kMaxCommandLine) return std::nullopt;
  }
  if (Line.size() > kMaxCommandLine) return std::nullopt;
  return Line;
}

bool IsBareProgramName(std::wstring_view AProgram) {
  return !AProgram.empty() && AProgram.find_first_of(L"\\/:") == std::wstring_view::npos;
}

std::vector<std::wstring> ProgramCandidates(std::wstring_view AName,
                                            std::wstring_view APathVariable) {
  std::vector<std::wstring> Candidates;
  if (!IsBareProgramName(AName)) return Candidates;
  std::wstring FileName(AName);
  // For example, "tw" becomes "tw.exe", while "tw.cmd" is kept as it is.
  if (FileName.find(L'.') == std::wstring::npos) FileName += L".exe";
  while (!APathVariable.empty()) {
    const size_t End = APathVariable.find(L';');
    std::wstring_view Folder = APathVariable.substr(0, End);
    // Without a further ';' the whole rest is consumed, which ends the loop. Empty pieces from
    // ";;" are shorter than three characters and fail IsFullyQualified.
    APathVariable.remove_prefix(End == std::wstring_view::npos ? APathVariable.size() : End + 1);
    if (Folder.size() >= 2 && Folder.front() == L'"' && Folder.back() == L'"') {
      Folder = Folder.substr(1, Folder.size() - 2);
    }
    // Relative folders such as "bin" or "C:tools", and folders still holding a quote, are skipped.
    if (!IsFullyQualified(Folder) || Folder.find(L'"') != std::wstring_view::npos) continue;
    std::wstring Candidate(Folder);
    // A fully qualified folder has at least three characters, so back() is safe here.
    if (!IsSeparator(Candidate.back())) Candidate += L'\\';
    Candidate += FileName;
    Candidates.push_back(std::move(Candidate));
  }
  return Candidates;
}

}  // namespace twdesktop::wincmd
