// The table of the three built-in language settings (all strings UTF-8).
#include "wiki/mwLanguageSettings.h"

// Supplies the built-in texts per language as plain constant data, in the order English, Spanish,
// German. Day lists start at Sunday and month lists at January, so a position carries the meaning
// and no entry may be moved. Non-ASCII letters are spelled as UTF-8 bytes; "s\xC3\xA1" "bado" is
// split because a hex escape would also swallow the following "bad". Only German has number pairs:
// ".,,." turns "." into "," and "," into ".".
const mwLanguageSetting mwLanguageSettingsTable[3] = {
    {"en",
     {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
     {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
     {"January", "February", "March", "April", "May", "June", "July", "August", "September",
      "October", "November", "December"},
     {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
     nullptr,
     {{6, "Image"}, {7, "Image_talk"}}},
    {"es",
     {"domingo", "lunes", "martes", "mi\xC3\xA9rcoles", "jueves", "viernes",
      "s\xC3\xA1"
      "bado"},
     {"dom", "lun", "mar", "mie", "jue", "vie", "sab"},
     {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre",
      "octubre", "noviembre", "diciembre"},
     {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"},
     nullptr,
     {{6, "Imagen"}, {7, "Imagen_Discusi\xC3\xB3n"}}},
    {"de",
     {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
     {"So", "Mo", "Die", "Mi", "Do", "Fr", "Sa"},
     {"Januar", "Februar", "M\xC3\xA4rz", "April", "Mai", "Juni", "Juli", "August", "September",
      "Oktober", "November", "Dezember"},
     {"Jan.", "Feb.", "M\xC3\xA4r.", "Apr.", "Mai", "Jun.", "Jul.", "Aug.", "Sep.", "Okt.", "Nov.",
      "Dez."},
     ".,,.",
     {{6, "Bild"}, {7, "Bild_Diskussion"}}},
};
