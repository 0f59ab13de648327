/*
 * Loads a plug-in DLL, turns the string table inside it into command rows, and calls its exports
 * with arguments converted by those rows. Load has to come first, since it fills the module handle
 * and the row list that the other methods read. A call by keyword picks a row, resolves that row's
 * export and passes the arguments as 32-bit words. The address of the last string result is kept
 * between calls, because the next string function receives it as its first word.
 */
#include "standin/plugin.h"

#include <cstring>

namespace standin {

Plugin::~Plugin() = default;  // the DLL stays loaded, as in the host

// Cuts at the first three percent signs, so a further one stays inside the last field:
// "BEEP%L%Beep%Tone%Hz" gives the parameter text "Tone%Hz". On failure the row is left untouched.
bool ParseCommandRow(int id, const std::string& text, CommandRow* row) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t percent = text.find('%', start);
    if (percent == std::string::npos) return false;
    fields.push_back(text.substr(start, percent - start));
    start = percent + 1;
  }
  fields.push_back(text.substr(start));
  row->id = id;
  row->name = fields[0];
  row->types = fields[1];
  row->exportName = fields[2];
  row->parameterText = fields[3];
  return true;
}

bool Plugin::Load(const std::string& path) {
  module_ = LoadLibraryA(path.c_str());
  if (!module_) {
    error_ = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  return ReadCommandTable();
}

namespace {

struct Bundles {
  std::vector<WORD> ids;
};

// A resource name is either a number packed into the pointer or the address of a real string.
// String bundles go by number, so named ones are passed over; TRUE keeps the enumeration going.
BOOL CALLBACK CollectBundle(HMODULE, LPCSTR, LPSTR name, LONG_PTR context) {
  if (IS_INTRESOURCE(name)) {
    reinterpret_cast<Bundles*>(context)->ids.push_back(
        static_cast<WORD>(reinterpret_cast<uintptr_t>(name)));
  }
  return TRUE;
}

}  // namespace

bool Plugin::ReadCommandTable() {
  // A string table resource is stored in bundles of 16 strings; bundle b
  // holds identifiers (b - 1) * 16 to (b - 1) * 16 + 15. Only the rows in
  // language 1033 count, as for the host's compiler.
  Bundles bundles;
  EnumResourceNamesA(module_, reinterpret_cast<LPCSTR>(RT_STRING), CollectBundle,
                     reinterpret_cast<LONG_PTR>(&bundles));
  const WORD language = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  for (WORD bundle : bundles.ids) {
    HRSRC resource = FindResourceExA(module_, reinterpret_cast<LPCSTR>(RT_STRING),
                                     MAKEINTRESOURCEA(bundle), language);
    if (!resource) continue;
    HGLOBAL loaded = LoadResource(module_, resource);
    const auto* cursor = static_cast<const WCHAR*>(LockResource(loaded));
    const auto* end = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(cursor) +
                                                     SizeofResource(module_, resource));
    // A slot is a length word followed by that many characters, without a terminator. An empty
    // slot still uses up its index, which keeps the identifiers after it right.
    for (int index = 0; index < 16 && cursor < end; ++index) {
      const WORD length = *cursor++;
      if (length == 0) continue;
      if (cursor + length > end) break;
      // The first conversion measures and the second writes. As the length is given explicitly, no
      // terminating zero is counted.
      const int bytes =
          WideCharToMultiByte(CP_ACP, 0, cursor, length, nullptr, 0, nullptr, nullptr);
      std::string text(bytes, '\0');
      WideCharToMultiByte(CP_ACP, 0, cursor, length, &text[0], bytes, nullptr, nullptr);
      cursor += length;
      CommandRow row;
      // Bundle 7, index 3 gives identifier 6 * 16 + 3 = 99. Strings that do not split into four
      // fields are skipped without an error.
      if (ParseCommandRow((bundle - 1) * 16 + index, text, &row)) rows_.push_back(row);
    }
  }
  if (rows_.empty()) {
    error_ = "the plug-in has no command table";
    return false;
  }
  return true;
}

std::vector<std::string> Plugin::ExportNames() const {
  std::vector<std::string> names;
  // The module handle is the address the image is mapped at, and the header offsets used below are
  // relative to it.
  const auto* base = reinterpret_cast<const BYTE*>(module_);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (directory.VirtualAddress == 0) return names;
  const auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
  const auto* nameTable = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  // Exports that have an ordinal but no name are not in this count, so they are missing from the
  // result.
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    names.emplace_back(reinterpret_cast<const char*>(base + nameTable[i]));
  }
  return names;
}

FARPROC Plugin::Resolve(const std::string& exportName) const {
  return GetProcAddress(module_, exportName.c_str());
}

// The pointers lead into rows_ and hold only while that vector is unchanged. A command and a
// function with the same keyword are both found.
std::vector<const CommandRow*> Plugin::RowsNamed(const std::string& keyword) const {
  std::vector<const CommandRow*> found;
  for (const CommandRow& row : rows_) {
    if (row.keyword() == keyword) found.push_back(&row);
  }
  return found;
}

namespace {
// The counts must agree, and L and F stand for each other in both directions, while a string fits
// only S. A function of types "FLS" returns F and takes "LS", so a float and a string fit it.
bool Fits(const CommandRow& row, const std::vector<Value>& args) {
  const std::string letters = row.parameterTypes();
  if (letters.size() != args.size()) return false;
  for (size_t i = 0; i < args.size(); ++i) {
    const char want = letters[i];
    const char have = args[i].letter();
    const bool numeric = (want == 'L' || want == 'F') && (have == 'L' || have == 'F');
    if (want != have && !numeric) return false;
  }
  return true;
}

uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
}  // namespace

// The first fitting row in table order wins, even if a later one matches the kinds exactly.
const CommandRow* Plugin::Choose(const std::string& keyword, const std::vector<Value>& args) const {
  for (const CommandRow* row : RowsNamed(keyword)) {
    if (Fits(*row, args)) return row;
  }
  return nullptr;
}

Value Plugin::Call(const std::string& keyword, const std::vector<Value>& args) {
  const CommandRow* row = Choose(keyword, args);
  if (!row) throw CallError("no form of " + keyword + " takes these arguments");
  return Call(*row, args);
}

// The pointer type must have as many parameters as there are words, hence one case per count. The
// limit of five includes the previous-result word, which leaves a string function four arguments
// of its own.
uint32_t Plugin::CallWords(FARPROC function, const std::vector<uint32_t>& w) {
  using W = uint32_t;
  switch (w.size()) {
    case 0: return reinterpret_cast<W (*)()>(reinterpret_cast<void*>(function))();
    case 1: return reinterpret_cast<W (*)(W)>(reinterpret_cast<void*>(function))(w[0]);
    case 2: return reinterpret_cast<W (*)(W, W)>(reinterpret_cast<void*>(function))(w[0], w[1]);
    case 3:
      return reinterpret_cast<W (*)(W, W, W)>(reinterpret_cast<void*>(function))(w[0], w[1], w[2]);
    case 4:
      return reinterpret_cast<W (*)(W, W, W, W)>(reinterpret_cast<void*>(function))(w[0], w[1],
                                                                                    w[2], w[3]);
    case 5:
      return reinterpret_cast<W (*)(W, W, W, W, W)>(reinterpret_cast<void*>(function))(
          w[0], w[1], w[2], w[3], w[4]);
    default: throw CallError("too many arguments");
  }
}

Value Plugin::Call(const CommandRow& row, const std::vector<Value>& args) {
  if (!Fits(row, args))
    throw CallError("arguments do not fit " + row.name + " (" + row.types + ")");
  const FARPROC function = Resolve(row.exportName);
  if (!function) throw CallError("the plug-in does not export " + row.exportName);
  // A float travels as its 4 bytes on the stack, which a 32-bit word of the
  // same bits reproduces exactly under cdecl.
  std::vector<uint32_t> words;
  const char result = row.resultType();
  if (result == 'S') words.push_back(previousResult_);
  const std::string letters = row.parameterTypes();
  for (size_t i = 0; i < args.size(); ++i) {
    // This has to be a reference: the string case stores a pointer into the caller's text, and a
    // local copy would be gone before the call.
    const Value& v = args[i];
    switch (letters[i]) {
      case 'L':
        // A float is cut toward zero, so -2.7 becomes -2 and travels as 0xFFFFFFFE.
        words.push_back(v.kind == Value::kFloat
                            ? static_cast<uint32_t>(static_cast<int32_t>(v.real))
                            : static_cast<uint32_t>(v.integer));
        break;
      case 'F':
        words.push_back(
            FloatBits(v.kind == Value::kFloat ? v.real : static_cast<float>(v.integer)));
        break;
      // Fits has let through L, F and S alone, so this is the string case. The address survives
      // the cast whole only where pointers are 32 bits wide.
      default: words.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v.text.c_str())));
    }
  }
  const uint32_t eax = CallWords(function, words);
  nullResult_ = false;
  switch (result) {
    case 'L': return Value::Int(static_cast<int32_t>(eax));
    // The float is expected as a bit pattern in EAX, not in the floating-point register where
    // cdecl normally returns one.
    case 'F': {
      float real;
      std::memcpy(&real, &eax, sizeof real);
      return Value::Float(real);
    }
    case 'S': {
      // The host keeps whatever came back, a string or 0, and hands it to the
      // next string function as the previous result.
      previousResult_ = eax;
      if (eax == 0) {
        nullResult_ = true;
        return Value::Str("");
      }
      // The text is copied into the Value, while previousResult_ keeps the raw address for the
      // plug-in.
      return Value::Str(reinterpret_cast<const char*>(static_cast<uintptr_t>(eax)));
    }
    default: return Value::Int(0);
  }
}

}  // namespace standin
