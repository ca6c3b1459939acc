// Kana readings on Windows (core/mecab_reading.h): the Japanese input method's reading
// conversion, IFELanguage::GetPhonetic of the object of ProgID "MSIME.Japan". Where that object
// cannot be made (no Japanese input method, or Wine), readings are empty and
// ReadingAvailable() is false.
//
// The MinGW headers lack the interface (msime.h is not part of them); it is declared here as
// Microsoft documents it (IID 019F7152-E6DB-11d0-83C3-00C04FDDB82E, the methods in vtable
// order after IUnknown).
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "core/mecab_reading.h"
#include "core/reading.h"

namespace scriv {
namespace {

// MORRSLT of GetJMorphResult; only a pointer to it passes through this file.
struct MORRSLT;

struct IFELanguage : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Open() = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetJMorphResult(DWORD dwRequest, DWORD dwCMode, INT cwchInput,
                                                    const WCHAR* pwchInput, DWORD* pfCInfo,
                                                    MORRSLT** ppResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConversionModeCaps(DWORD* pdwCaps) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPhonetic(BSTR string, LONG start, LONG length,
                                                BSTR* phonetic) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConversion(BSTR string, LONG start, LONG length,
                                                  BSTR* result) = 0;
};

constexpr IID kIidIFELanguage = {
    0x019F7152, 0xE6DB, 0x11D0, {0x83, 0xC3, 0x00, 0xC0, 0x4F, 0xDD, 0xB8, 0x2E}};
constexpr std::size_t kCacheLimit = 4096;

std::wstring Wide(std::string_view utf8) {
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

std::string Utf8(const wchar_t* wide, int length) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, length, s.data(), n, nullptr, nullptr);
  return s;
}

// Every thread that asks joins the multithreaded apartment, so the one object serves them all
// (COM gives them a proxy when the input method wants an apartment of its own); calls are made
// one at a time under the engine's lock.
void JoinApartment() {
  thread_local const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  (void)joined;
}

class ReadingEngine {
 public:
  bool available() {
    std::lock_guard lock(mutex_);
    start();
    return ime_ != nullptr;
  }

  std::string reading(std::string_view text) {
    std::lock_guard lock(mutex_);
    start();
    if (ime_ == nullptr || text.empty()) return {};
    std::string key(text);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    std::string result = compute(text);
    if (cache_.size() >= kCacheLimit) cache_.clear();
    cache_.emplace(std::move(key), result);
    return result;
  }

 private:
  void start() {
    JoinApartment();
    if (started_) return;
    started_ = true;
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(L"MSIME.Japan", &clsid))) return;
    IFELanguage* ime = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, kIidIFELanguage,
                                reinterpret_cast<void**>(&ime))) ||
        ime == nullptr)
      return;
    if (FAILED(ime->Open())) {
      ime->Release();
      return;
    }
    ime_ = ime;
  }

  std::string compute(std::string_view text) {
    const std::wstring wide = Wide(text);
    BSTR in = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    BSTR out = nullptr;
    std::string result;
    if (in != nullptr && SUCCEEDED(ime_->GetPhonetic(in, 1, -1, &out)) && out != nullptr)
      result = KatakanaToHiragana(Utf8(out, static_cast<int>(SysStringLen(out))));
    SysFreeString(out);
    SysFreeString(in);
    return result;
  }

  std::mutex mutex_;
  bool started_ = false;
  IFELanguage* ime_ = nullptr;
  std::unordered_map<std::string, std::string> cache_;
};

ReadingEngine& Engine() {
  static ReadingEngine* engine = new ReadingEngine;  // lives to the end of the process
  return *engine;
}

}  // namespace

std::string GetReading(std::string_view text) { return Engine().reading(text); }

bool ReadingAvailable() { return Engine().available(); }

}  // namespace scriv
