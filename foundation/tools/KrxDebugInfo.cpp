// Build tool: writes the debug-information data of a linked program (units,
// procedures and line numbers) in the exception handler's format, from the
// program's ELF symbol table and its DWARF line tables.
//
//   krx_debug_info <program> (--output <file.krx> | --append) [--source-root <dir>] [--build-root <dir>]
//
// --append puts the data behind the program's last section (cutting off data
// a previous run appended); --output writes them into a file of their own.

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kCodeStart = 0x1000;

struct Options {
  std::string Program;
  std::string Output;
  bool Append = false;
  std::string SourceRoot;
  std::string BuildRoot;
};

struct Symbol {
  uint64_t Address;
  std::string Name;
  bool Global;
};

struct Row {
  uint64_t Address;
  int Line;
  std::string File;
  bool End;
  size_t Order;
};

struct Segment {
  uint32_t Start, Length;
  std::string Unit;
};

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "krx_debug_info: %s\n", text.c_str());
  std::exit(1);
}

// --- procedure names -------------------------------------------------------

// Skips an operator name such as "operator()", "operator<<" or "operator new"
// starting at pos; returns the position after it.
size_t SkipOperator(const std::string& s, size_t pos) {
  pos += 8;  // "operator"
  if (s.compare(pos, 2, "()") == 0) return pos + 2;
  if (s.compare(pos, 2, "[]") == 0) return pos + 2;
  while (pos < s.size() && s[pos] != '(') ++pos;
  return pos;
}

bool StartsOperator(const std::string& s, size_t pos) {
  if (s.compare(pos, 8, "operator") != 0) return false;
  if (pos > 0 && (std::isalnum(static_cast<unsigned char>(s[pos - 1])) || s[pos - 1] == '_')) return false;
  char next = pos + 8 < s.size() ? s[pos + 8] : '\0';
  return !(std::isalnum(static_cast<unsigned char>(next)) || next == '_');
}

// "void vindral::TKRXDebug::Enter(unsigned char, bool) [clone .cold]" gives
// the components "vindral", "TKRXDebug", "Enter": the qualified name split at
// its top-level "::", without return type, parameters and qualifiers.
std::vector<std::string> NameComponents(std::string name) {
  if (size_t clone = name.find(" [clone "); clone != std::string::npos) name.erase(clone);
  for (size_t at; (at = name.find("(anonymous namespace)::")) != std::string::npos;) name.erase(at, 23);
  std::vector<std::string> parts;
  std::string current;
  int depth = 0;
  for (size_t i = 0; i < name.size();) {
    char c = name[i];
    if (depth == 0 && StartsOperator(name, i)) {
      size_t end = SkipOperator(name, i);
      current += name.substr(i, end - i);
      i = end;
      continue;
    }
    if (c == '<' || c == '{' || c == '[') ++depth;
    if (c == '>' || c == '}' || c == ']') --depth;
    if (c == '(' && depth == 0) {
      // The parameter list; when "::" follows it, it belonged to the function
      // that holds a local entity (a lambda, a local class) and the name goes on.
      size_t j = i;
      for (int level = 0; j < name.size(); ++j) {
        if (name[j] == '(') ++level;
        if (name[j] == ')' && --level == 0) break;
      }
      size_t k = j + 1;
      for (const char* qualifier : {" const", " volatile", " &&", " &"})
        if (name.compare(k, std::strlen(qualifier), qualifier) == 0) k += std::strlen(qualifier);
      if (name.compare(k, 2, "::") != 0) break;
      parts.push_back(current);
      current.clear();
      i = k + 2;
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    }
    if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      parts.push_back(current);
      current.clear();
      i += 2;
      continue;
    }
    if (depth == 0 && c == ' ' && current.rfind("operator", 0) != 0) {
      current.clear();  // what stood before was a return type
      ++i;
      continue;
    }
    current += c;
    ++i;
  }
  parts.push_back(current);
  parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
  return parts;
}

// "TKRXDebug.Enter" for a member, "ConcatPath" for a free function: the
// handler splits the name at its first "." into class and method.
std::string ProcedureName(const std::string& mangled) {
  std::string name = mangled;
  int status = 0;
  if (char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status)) {
    if (status == 0) name = demangled;
    std::free(demangled);
  }
  // Parts the compiler split off a plain C name ("main.cold") keep its name.
  if (status != 0 && mangled.rfind("_Z", 0) != 0)
    if (size_t dot = name.find('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  std::vector<std::string> parts = NameComponents(name);
  if (parts.empty()) return name;
  if (parts.size() > 1 && parts.front() == "vindral") parts.erase(parts.begin());
  if (parts.size() == 1) return parts.front();
  std::string scope;
  for (size_t i = 0; i + 1 < parts.size(); ++i) scope += (i ? "::" : "") + parts[i];
  return scope + "." + parts.back();
}

// --- reading the program ------------------------------------------------------

uint64_t LoadBase(Elf* elf) {
  size_t count = 0;
  if (elf_getphdrnum(elf, &count) != 0) Fail("no program headers");
  uint64_t base = UINT64_MAX;
  for (size_t i = 0; i < count; ++i) {
    GElf_Phdr header;
    if (gelf_getphdr(elf, static_cast<int>(i), &header) && header.p_type == PT_LOAD)
      base = std::min<uint64_t>(base, header.p_vaddr & ~uint64_t(0xFFF));
  }
  if (base == UINT64_MAX) Fail("no loadable segment");
  return base;
}

// The end of the file's own data: the sections and the section table.
uint64_t DataEnd(Elf* elf) {
  GElf_Ehdr header;
  if (!gelf_getehdr(elf, &header)) Fail("no ELF header");
  uint64_t end = header.e_shoff + uint64_t(header.e_shnum) * header.e_shentsize;
  end = std::max<uint64_t>(end, header.e_phoff + uint64_t(header.e_phnum) * header.e_phentsize);
  for (Elf_Scn* section = nullptr; (section = elf_nextscn(elf, section));) {
    GElf_Shdr sh;
    if (gelf_getshdr(section, &sh) && sh.sh_type != SHT_NOBITS)
      end = std::max<uint64_t>(end, sh.sh_offset + sh.sh_size);
  }
  return end;
}

// The address ranges of the program's code. Line rows outside them are left
// over from code the linker dropped (they stand at address 0).
std::vector<std::pair<uint64_t, uint64_t>> CodeRanges(Elf* elf) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (Elf_Scn* section = nullptr; (section = elf_nextscn(elf, section));) {
    GElf_Shdr sh;
    if (gelf_getshdr(section, &sh) && (sh.sh_flags & SHF_EXECINSTR) && (sh.sh_flags & SHF_ALLOC) && sh.sh_size)
      ranges.push_back({sh.sh_addr, sh.sh_addr + sh.sh_size});
  }
  return ranges;
}

bool InCode(const std::vector<std::pair<uint64_t, uint64_t>>& ranges, uint64_t address) {
  for (const auto& [start, end] : ranges)
    if (address >= start && address <= end) return true;  // an end-of-sequence row may stand at the end
  return false;
}

std::vector<Symbol> ReadSymbols(Elf* elf) {
  std::vector<Symbol> symbols;
  for (int wanted : {SHT_SYMTAB, SHT_DYNSYM}) {
    for (Elf_Scn* section = nullptr; (section = elf_nextscn(elf, section));) {
      GElf_Shdr sh;
      if (!gelf_getshdr(section, &sh) || sh.sh_type != static_cast<unsigned>(wanted) || sh.sh_entsize == 0) continue;
      Elf_Data* data = elf_getdata(section, nullptr);
      size_t count = sh.sh_size / sh.sh_entsize;
      for (size_t i = 0; data && i < count; ++i) {
        GElf_Sym sym;
        if (!gelf_getsym(data, static_cast<int>(i), &sym)) continue;
        int type = GELF_ST_TYPE(sym.st_info);
        if ((type != STT_FUNC && type != STT_GNU_IFUNC) || sym.st_shndx == SHN_UNDEF || sym.st_value == 0) continue;
        const char* name = elf_strptr(elf, sh.sh_link, sym.st_name);
        if (!name || !*name) continue;
        symbols.push_back({sym.st_value, name, GELF_ST_BIND(sym.st_info) != STB_LOCAL});
      }
    }
    if (!symbols.empty()) break;  // the full table, when there is one, holds the dynamic one
  }
  // One record per address; aliases (constructor variants, identical code
  // folded together) keep the global name, then the shortest.
  std::stable_sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) {
    if (a.Address != b.Address) return a.Address < b.Address;
    if (a.Global != b.Global) return a.Global;
    return a.Name.size() < b.Name.size();
  });
  symbols.erase(std::unique(symbols.begin(), symbols.end(),
                            [](const Symbol& a, const Symbol& b) { return a.Address == b.Address; }),
                symbols.end());
  return symbols;
}

// The path inside the source root, or nothing when the path lies outside.
bool InsideRoot(const std::filesystem::path& path, const std::string& root, std::string& relative) {
  if (root.empty()) return false;
  std::filesystem::path inside = path.lexically_relative(root);
  if (inside.empty() || *inside.begin() == "..") return false;
  relative = inside.generic_string();
  return true;
}

// A line table may name its files relative to the folder the compiler ran in
// (ccache with a base folder rewrites them so). That folder is the compile
// unit's own; an object that ccache made in another checkout records that
// checkout's folder, so the build folder of this build is tried as well.
std::string UnitName(const char* file, const char* compDir, const Options& options) {
  std::filesystem::path name = std::filesystem::path(file ? file : "");
  if (name.is_absolute()) {
    std::string relative;
    name = name.lexically_normal();
    return InsideRoot(name, options.SourceRoot, relative) ? relative : name.generic_string();
  }
  std::vector<std::filesystem::path> candidates;
  if (compDir && *compDir) candidates.push_back((std::filesystem::path(compDir) / name).lexically_normal());
  if (!options.BuildRoot.empty())
    candidates.push_back((std::filesystem::path(options.BuildRoot) / name).lexically_normal());
  for (const auto& candidate : candidates) {
    std::string relative;
    if (InsideRoot(candidate, options.SourceRoot, relative)) return relative;
  }
  return candidates.empty() ? name.lexically_normal().generic_string() : candidates.front().generic_string();
}

std::vector<Row> ReadLines(int fd, const Options& options, const std::vector<std::pair<uint64_t, uint64_t>>& code) {
  std::vector<Row> rows;
  Dwarf* dwarf = dwarf_begin(fd, DWARF_C_READ);
  if (!dwarf) return rows;  // a program built without -g: procedures only
  Dwarf_Off offset = 0, next = 0;
  size_t headerSize = 0;
  while (dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0) {
    Dwarf_Die cu;
    if (dwarf_offdie(dwarf, offset + headerSize, &cu)) {
      Dwarf_Lines* lines = nullptr;
      size_t count = 0;
      Dwarf_Attribute dirAttribute;
      const char* compDir = dwarf_formstring(dwarf_attr(&cu, DW_AT_comp_dir, &dirAttribute));
      if (dwarf_getsrclines(&cu, &lines, &count) == 0) {
        for (size_t i = 0; i < count; ++i) {
          Dwarf_Line* line = dwarf_onesrcline(lines, i);
          Dwarf_Addr address = 0;
          int number = 0;
          bool end = false;
          if (!line || dwarf_lineaddr(line, &address) != 0 || dwarf_lineno(line, &number) != 0) continue;
          dwarf_lineendsequence(line, &end);
          if (!InCode(code, address)) continue;
          rows.push_back(
              {address, number, UnitName(dwarf_linesrc(line, nullptr, nullptr), compDir, options), end, rows.size()});
        }
      }
    }
    offset = next;
  }
  dwarf_end(dwarf);
  return rows;
}

// --- the payload -----------------------------------------------------------------

class Payload {
 public:
  void Int32(int64_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) FBytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void String(const std::string& text) {
    Int32(static_cast<int64_t>(text.size()));
    FBytes.insert(FBytes.end(), text.begin(), text.end());
  }
  std::vector<uint8_t> Compressed() const {
    uLongf size = compressBound(FBytes.size());
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, FBytes.data(), FBytes.size(), 9) != Z_OK) Fail("zlib failed");
    out.resize(size);
    return out;
  }

 private:
  std::vector<uint8_t> FBytes;
};

uint32_t Offset(uint64_t address, uint64_t base) {
  return static_cast<uint32_t>(address - base - kCodeStart);
}

std::vector<uint8_t> BuildData(const std::vector<Symbol>& symbols, std::vector<Row> rows, uint64_t base) {
  // Runs of code: from a row to the next row's address belongs to the row's
  // file and line. Several rows at one address leave only the last one; an
  // end-of-sequence row closes the run and starts none.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.Address != b.Address) return a.Address < b.Address;
    if (a.End != b.End) return a.End;
    return a.Order < b.Order;
  });
  std::vector<Segment> segments;
  std::map<std::string, std::vector<std::pair<int, uint32_t>>> tables;
  std::vector<std::string> tableOrder;
  std::map<std::string, std::pair<int, uint32_t>> lastEnd;
  const Row* open = nullptr;
  auto close = [&](uint64_t end) {
    if (!open || end <= open->Address) return;
    uint32_t start = Offset(open->Address, base);
    uint32_t length = static_cast<uint32_t>(end - open->Address);
    if (!segments.empty() && segments.back().Unit == open->File &&
        segments.back().Start + segments.back().Length == start) {
      segments.back().Length += length;
    } else {
      segments.push_back({start, length, open->File});
    }
    auto [it, added] = tables.try_emplace(open->File);
    if (added) tableOrder.push_back(open->File);
    it->second.push_back({open->Line, start});
    lastEnd[open->File] = {open->Line, start + length};
  };
  for (const Row& row : rows) {
    close(row.Address);
    open = row.End ? nullptr : &row;
  }

  // A line is found from the first entry above the address, so each table
  // ends with an entry at the end of its unit's last code.
  for (auto& [unit, entries] : tables) entries.push_back(lastEnd[unit]);

  Payload payload;
  payload.String("KRX");
  payload.String("SEG");
  payload.Int32(static_cast<int64_t>(segments.size()));
  for (const Segment& segment : segments) {
    payload.Int32(segment.Start);
    payload.Int32(segment.Length);
    payload.String(segment.Unit);
  }
  payload.String("ADR");
  payload.Int32(static_cast<int64_t>(symbols.size()));
  for (const Symbol& symbol : symbols) {
    payload.Int32(Offset(symbol.Address, base));
    payload.String(ProcedureName(symbol.Name));
  }
  payload.String("LIN");
  payload.Int32(static_cast<int64_t>(tableOrder.size()));
  for (const std::string& unit : tableOrder) {
    const auto& entries = tables[unit];
    payload.String(unit);
    payload.Int32(static_cast<int64_t>(entries.size()));
    for (const auto& [line, address] : entries) {
      payload.Int32(line);
      payload.Int32(address);
    }
  }
  std::vector<uint8_t> data = payload.Compressed();
  const char trailer[] = {6, 0, 0, 0, 'K', 'R', 'X', 'E', 'N', 'D'};
  data.insert(data.end(), trailer, trailer + sizeof trailer);
  return data;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--append") {
      options.Append = true;
    } else if (arg == "--output" && i + 1 < argc) {
      options.Output = argv[++i];
    } else if (arg == "--build-root" && i + 1 < argc) {
      options.BuildRoot = std::filesystem::path(argv[++i]).lexically_normal().generic_string();
    } else if (arg == "--source-root" && i + 1 < argc) {
      options.SourceRoot = std::filesystem::path(argv[++i]).lexically_normal().generic_string();
    } else if (options.Program.empty() && !arg.empty() && arg[0] != '-') {
      options.Program = arg;
    } else {
      Fail("unknown argument " + arg);
    }
  }
  if (options.Program.empty() || (options.Output.empty() == !options.Append))
    Fail("usage: krx_debug_info <program> (--output <file.krx> | --append) [--source-root <dir>] [--build-root <dir>]");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  if (elf_version(EV_CURRENT) == EV_NONE) Fail("libelf is too old");
  int fd = open(options.Program.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open " + options.Program);
  Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
  if (!elf || elf_kind(elf) != ELF_K_ELF) Fail(options.Program + " is no ELF file");
  uint64_t base = LoadBase(elf);
  uint64_t dataEnd = DataEnd(elf);
  std::vector<Symbol> symbols = ReadSymbols(elf);
  std::vector<Row> rows = ReadLines(fd, options, CodeRanges(elf));
  elf_end(elf);
  close(fd);
  std::vector<uint8_t> data = BuildData(symbols, std::move(rows), base);

  std::error_code error;
  if (options.Append) {
    std::filesystem::resize_file(options.Program, dataEnd, error);
    if (error) Fail("cannot cut " + options.Program + ": " + error.message());
    std::ofstream out(options.Program, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) Fail("cannot append to " + options.Program);
  } else {
    std::string temporary = options.Output + ".tmp";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
      if (!out) Fail("cannot write " + temporary);
    }
    std::filesystem::rename(temporary, options.Output, error);
    if (error) Fail("cannot write " + options.Output + ": " + error.message());
  }
  return 0;
}
