// Compile-time proof that every exported function has the parameter and
// result types that its decorated export name promises the host.

#include <cstdint>

#include "blockcommands/block_exports.h"
#include "filemap/file_map_exports.h"
#include "plugin/entry_points.h"
#include "resources/command_table.h"
#include "sysinfo/system_exports.h"

namespace {

// Letter gives a type its code in a decorated name, and MatchesDecoration checks a function's
// codes against the export name, moving one cursor through Consume. The static_asserts run this
// for the table's rows and entry points, so a mismatch stops the build. Letter has no general
// definition, so a type without a specialization fails to compile too.
template <class T>
struct Letter;
template <>
struct Letter<void> {
  static constexpr const char* value = "X";
};
template <>
struct Letter<int32_t> {
  static constexpr const char* value = "H";
};
template <>
struct Letter<uint32_t> {
  static constexpr const char* value = "K";
};
template <>
struct Letter<float> {
  static constexpr const char* value = "M";
};
template <>
struct Letter<const char*> {  // a host string travels as an unsigned address
  static constexpr const char* value = "K";
};
template <>
struct Letter<char*> {
  static constexpr const char* value = "K";
};
template <>
struct Letter<void*> {
  static constexpr const char* value = "PAX";
};

// On a mismatch the cursor stays where the texts part, so callers must give up; the name's end
// counts as a mismatch.
constexpr bool Consume(const char*& cursor, const char* expected) {
  for (; *expected; ++expected, ++cursor) {
    if (*cursor != *expected) return false;
  }
  return true;
}

// For int32_t f(const char*, float), the text after the first @@ must be exactly YAHKM@Z.
template <class R, class... A>
constexpr bool MatchesDecoration(R (*)(A...), const char* exportName) {
  const char* cursor = exportName;
  while (*cursor && !(cursor[0] == '@' && cursor[1] == '@')) ++cursor;
  if (!*cursor) return false;
  cursor += 2;
  if (!Consume(cursor, "YA") || !Consume(cursor, Letter<R>::value)) return false;
  // An empty parameter list is written XZ, without the closing @Z.
  if constexpr (sizeof...(A) == 0) {
    return Consume(cursor, "XZ") && *cursor == '\0';
  } else {
    // The fold runs left to right, which keeps the shared cursor in parameter order.
    const bool parameters = (Consume(cursor, Letter<A>::value) && ...);
    return parameters && Consume(cursor, "@Z") && *cursor == '\0';
  }
}

#define VANTREL_CHECK_ROW(id, name, types, exportName, parameterText, function, ...) \
  static_assert(MatchesDecoration(&function, exportName), "row " #id ": " #function);
VANTREL_COMMAND_ROWS(VANTREL_CHECK_ROW)
#undef VANTREL_CHECK_ROW

#define VANTREL_CHECK_ENTRY(exportName, function, summary) \
  static_assert(MatchesDecoration(&function, exportName), #function);
VANTREL_ENTRY_POINTS(VANTREL_CHECK_ENTRY)
#undef VANTREL_CHECK_ENTRY

}  // namespace
