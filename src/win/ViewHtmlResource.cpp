// The page as the RCDATA resource WORKSPACE_HTML of the executable (twdesktop.rc).
#include <windows.h>

#include "shell/ViewHtml.h"

namespace twdesktop {

std::string LoadViewHtml() {
  HRSRC Found = ::FindResourceW(nullptr, L"WORKSPACE_HTML", MAKEINTRESOURCEW(10));
  if (Found == nullptr) return {};
  HGLOBAL Loaded = ::LoadResource(nullptr, Found);
  const DWORD Size = ::SizeofResource(nullptr, Found);
  const void* Bytes = Loaded != nullptr ? ::LockResource(Loaded) : nullptr;
  if (Bytes == nullptr) return {};
  return std::string(static_cast<const char*>(Bytes), Size);
}

}  // namespace twdesktop
