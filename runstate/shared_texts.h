// The fixed texts that the screens and the report files both show: the banner's seven lines and
// the two section headings. They are written here only, so the screen and the reports cannot
// drift apart; each user adds its own line ends.
#pragma once

#include <string_view>

namespace gt::runstate {

// The banner that opens the run's first screen and the text report, 66 characters a line.
inline constexpr std::string_view kBanner[7] = {
    " *---------------------------------------------------------------*",
    " |             SOLUZIONE SISTEMI DI EQUAZIONI LINEARI            |",
    " |       Metodo di eliminazione di Gauss - Pivoting Totale       |",
    " | Con controllo del determinante della matrice dei coefficienti |",
    " *---------------------------------------------------------------*",
    " ",
    " *---------------------------------------------------------------*",
};

// The headings of the input data and of the results, 81 characters each.
inline constexpr std::string_view kInputDataHeading =
    " =========================== STAMPA DEI DATI DI INPUT ===========================";
inline constexpr std::string_view kResultsHeading =
    " ============================= STAMPA DEI RISULTATI =============================";

// The label that opens the count line of the input data, on the screen and in both reports.
inline constexpr std::string_view kCountLabel = " Numero di equazioni del sistema: ";

}  // namespace gt::runstate
