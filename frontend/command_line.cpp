// The usage and version texts. The version is the project's, set once in CMakeLists.txt.
#include "frontend/command_line.h"

#include <string_view>

namespace gt::frontend {

// `argc` counts the program name too, so the comparisons are reached with exactly one argument:
// `gauss-totale --help extra` has `argc` 3 and gives nullopt, as does a single word that matches
// neither option. The match is exact, capitals included.
std::optional<std::string> informational_text(int argc, const char* const* argv) {
  if (argc != 2) return std::nullopt;
  const std::string_view argument = argv[1];
  if (argument == "--help") {
    return "Uso: gauss-totale [--help | --version]\n"
           "Risolve un sistema di n equazioni lineari in n incognite con il metodo di "
           "eliminazione\n"
           "di Gauss a pivoting totale, in precisione estesa a 80 bit.\n"
           "Il programma chiede il nome del file dati e guida la soluzione passo per passo.\n"
           "  --help      mostra questo aiuto ed esce\n"
           "  --version   mostra la versione ed esce\n"
           "Manuale: man gauss-totale\n";
  }
  // Starting from a std::string makes each + a string concatenation.
  if (argument == "--version") return std::string("gauss-totale ") + GT_VERSION + "\n";
  return std::nullopt;
}

}  // namespace gt::frontend
