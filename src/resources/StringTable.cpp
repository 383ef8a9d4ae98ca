// String table texts. Texts with "%s" are formats filled in by the caller.
#include "resources/StringTable.h"

#include <cerrno>
#include <cstring>

namespace zeftran {

// Maps text numbers to Finnish wording and assembles messages from them. loadString hands out
// views of string literals, so a result stays valid for the whole run and costs no copy.
// fillString looks a text up and passes it to fillFormat, which puts the arguments in place of the
// "%s" marks; fileMessage puts a file name in front instead. systemReason turns an errno value
// into wording that fits the reason slot of the file messages. Nothing here keeps state, so the
// functions can be called in any order.
std::string_view loadString(int id) {
    switch (id) {
    case 101: return "&Tietoja ZEFTRAN...";
    case 102: return "Apt tiedosto jo olemassa.\nKorvataanko se?";
    case 104: return "Virheelinen muoto luettaessa INC tietuetta.";
    case 105: return "VELMARC INC --> APT Muuttaa file format...";
    case 200: return "CYCLE/TURN";
    // The "%f" and "%d" marks are not touched by fillFormat, which knows "%s" alone. Texts holding
    // them need a printf-style formatter, and the values must match in number, type and order.
    case 201: return "SET/DEPTH, %f, %f";
    case 202: return "SET/RAPTO, %f";
    case 203: return "SET/RTRCTO, %f";
    case 204: return "SET/SCLEAR, %f";
    case 205: return "SET/STOCK, %f, %f";
    case 206: return "SET/CUTANG, %f";
    case 207: return "SET/RETAND, %f";
    case 208: return "SET/LEAD, IN, ATANGL, %f, LENGTH, %f";
    case 209: return "SET/LEAD, OUT, ATANGL, %f, LENGTH, %f";
    // Mixes both kinds of mark: fillString(210, {"IPM"}) would give "SET/FEED, IPM, %f", with the
    // number still to be filled.
    case 210: return "SET/FEED, %s, %f";
    case 211: return "SET/PLUNGE, %s, %f";
    case 212: return "SET/FINPAS, %d";
    case 213: return "SET/SPRPAS, %d";
    case 214: return "CYCLE/FACE";
    case 215: return "IPM";
    case 216: return "MMPM";
    case 217: return "IPR";
    case 218: return "MMPR";
    case 219: return "SHAPE/START";
    case 220: return "SHAPE/END";
    // The path comes first and the reason second. With "a.inc" and systemReason(ENOENT) the
    // message ends in ": a.inc: tiedostoa tai hakemistoa ei ole".
    case kStrInputOpenFailed: return "INC tiedoston avaaminen epäonnistui: %s: %s";
    case kStrOutputOpenFailed: return "APT tiedoston avaaminen epäonnistui: %s: %s";
    case kStrOutputWriteFailed: return "APT tiedoston kirjoittaminen epäonnistui: %s: %s";
    case kStrInputReadFailed: return "INC tiedoston lukeminen epäonnistui: %s: %s";
    case kStrOutputIsInput:
        return "APT tiedosto %s on sama tiedosto kuin INC tiedosto %s; mitään ei kirjoitettu.";
    case kStrOutputIsSettings:
        return "APT tiedosto %s on ohjelman asetustiedosto %s; mitään ei kirjoitettu.";
    case kStrRunAborted: return "Kääntäminen keskeytyi: %s";
    case kStrOutputNoTemporary:
        // The adjacent literals join into one text, so the space after the semicolon has to stay
        // at the end of the first one. The path and then the reason fill the two marks, both of
        // which stand in the first literal.
        return "APT tiedostoa %s ei voi korvata kokonaan: sen viereen ei voi luoda väliaikaista tiedostoa: %s; "
               "vanha tiedosto säilyi. Valitsin -INPLACE kirjoittaa tiedoston paikalleen.";
    case kStrOutputNoRename:
        return "APT tiedostoa %s ei voi korvata kokonaan: kansiossa on sticky-bitti eikä tiedosto ole käyttäjän oma; "
               "vanha tiedosto säilyi. Valitsin -INPLACE kirjoittaa tiedoston paikalleen.";
    case kStrSettingsIsInput:
        return "Asetustiedosto %s on INC tiedosto %s; mitään ei kirjoitettu.";
    case kStrPrecisionNotStored:
        return "%s %s on välin 1 - 16 ulkopuolella: käytetään tässä ajossa, ei tallenneta.";
    case kStrYesNoPrompt: return " (k/e) ";
    case kStrUsage:
        return "Käyttö: zeftran -I tiedosto.inc -O tiedosto.apt [valitsimet]\n"
               "Valitsimet: zeftran --help\n";
    case kStrNoTerminal: return "Ei päätettä kysymykselle; tiedostoa ei korvata.";
    case kStrHelp:
        // The text has no percent sign, so it comes through a formatter unchanged. The columns are
        // aligned with spaces inside the literals; a longer switch name means realigning the
        // continuation lines too.
        return "Käyttö: zeftran -I tiedosto.inc -O tiedosto.apt [valitsimet]\n"
               "\n"
               "  -I tiedosto        Luettava INC tiedosto\n"
               "  -O tiedosto        Tulostettava APT tiedosto\n"
               "  -F kulma           Syöttöl.kulman raja-arvo\n"
               "  -R kulma           Pikaliikekulman raja-arvo\n"
               "  -PRECISION n       Desimaalitarkkuus (oletus 6; arvo muistetaan\n"
               "                     seuraavillekin ajoille)\n"
               "  -VPRECISION n      Vektoritarkkuus (oletus 10; arvo muistetaan\n"
               "                     seuraavillekin ajoille)\n"
               "  -W                 Tulostus maailmakoordinaateissa\n"
               "  -M                 Tulosta muunnosmatriisi (pakottaa -W päälle)\n"
               "  -5                 Tulosta työkaluvektorit\n"
               "  -OP                Tulosta työvaiheen informaatio\n"
               "  -P                 Tulosta seuraavan työkalun esivalinta\n"
               "  -B                 Tulosta ROW/START,ROW/END\n"
               "  -TOOLINFO          Tulosta työkaluinformaatio\n"
               "  -X                 Lisää liike kun vektori ohittaa kvadrantin\n"
               "  -C                 Varoita jos tulost. APT-tiedosto olemassa\n"
               "  -FAR               Tulosta Feedrate jokaisen Rapidin jälkeen\n"
               "  -N                 Tulostus RAPID0/RAPID1 formaatissa\n"
               "  -CVIEW             Tulosta Knäky numero ja nimi\n"
               "  -EVENT             Tulosta tapahtuma\n"
               "  -DEBUG             Tulosta tukemattomat elementit kommenttitekstinä\n"
               "  -TC                Tulosta sorvin rouhintatyökierto\n"
               "  -D                 Näytä asetusikkuna aina\n"
               "  -INPLACE           Kirjoita APT tiedosto paikalleen, jos sitä ei voi\n"
               "                     korvata kokonaan väliaikaisen tiedoston kautta\n"
               "\n"
               "  --help             Tämä ohje\n"
               "  --version          Ohjelman versio\n"
               "\n"
               "Tarkkuudet tallennetaan: $XDG_CONFIG_HOME/BRONDELL/ZEFTRAN.conf\n"
               "(oletus ~/.config).\n"
               "\n"
               "Paluuarvo: 0 käännetty, 1 kääntäminen epäonnistui, 2 ei käännettävää.\n";
    case kStrEnterNumber: return "Anna luku.";
    case kStrEnterInteger: return "Anna kokonaisluku.";
    // The bounds are "%d" marks, so fillString would return this text with both still in it.
    case kStrEnterIntegerRange: return "Anna kokonaisluku väliltä %d - %d.";
    // Ends in a colon and a space because the fault itself is appended after it. Type 82, an
    // unknown name and offset 1234, followed by a cut record of 3 out of 20 bytes, read
    // "tietuetyyppi 82 (tuntematon) kohdassa 1234: tietue katkeaa: 3 tavua 20 tavusta".
    case kStrRecordAt: return "tietuetyyppi %s (%s) kohdassa %s: ";
    case kStrHeaderAt: return "otsikko: ";
    case kStrUnknownRecordName: return "tuntematon";
    case kStrHeaderShort: return "otsikko on lyhyempi kuin 94 tavua";
    case kStrHeaderMark: return "otsikon tunniste tai versio on väärä";
    case kStrSizeByteMissing: return "tietueen koko puuttuu";
    case kStrRecordCut: return "tietue katkeaa: %s tavua %s tavusta";
    // The expected size is a "%s" rather than a number, so wording such as "0 tai 6" fits there as
    // well: "koko 5 sanaa, odotettiin 0 tai 6".
    case kStrWrongSize: return "koko %s sanaa, odotettiin %s";
    case kStrThreadStartMissing: return "tiedosto loppuu ennen kierteen alkupistettä";
    case kStrThreadEndMissing: return "tiedosto loppuu ennen kierteen päätemerkkiä";
    case kStrThreadStartWords: return "6 (kierteen alkupiste)";
    case kStrThreadEndWords: return "0 tai 6";
    case kStrUnknownOrientation: return "tuntematon suuntauskoodi %s";
    case kStrOutOfMemory: return "muisti loppui";
    case kStrUnexpectedError: return "odottamaton virhe";
    case kStrInputLengthChanged: return "sen pituus muuttui kesken lukemisen";
    // An unknown id is not an error: fillString then returns an empty string whatever its
    // arguments are, and fileMessage returns the file name with a colon and nothing after it.
    default: return {};
    }
}

// The text is appended as it stands, with its "%s" marks unfilled, so this suits texts without
// arguments. An empty file name drops the colon as well.
std::string fileMessage(int id, std::string_view file) {
    std::string s;
    if (!file.empty()) {
        s = file;
        s += ": ";
    }
    s += loadString(id);
    return s;
}

std::string fillString(int id, std::initializer_list<std::string> args) { return fillFormat(loadString(id), args); }

// Makes one pass over the format and copies everything except the marks it fills. Inserted
// arguments are not scanned again, so a path that itself contains "%s" comes out intact and takes
// no later argument. Surplus arguments are ignored, and marks left over when the arguments run out
// stay visible as "%s".
std::string fillFormat(std::string_view fmt, std::initializer_list<std::string> args) {
    std::string out;
    auto arg = args.begin();
    for (size_t i = 0; i < fmt.size(); ++i) {
        // The length test comes before the look at the next character, so a lone "%" at the end is
        // copied and nothing past the view is read. There is no escape: in "%%s" the first "%" is
        // copied and the "%s" after it is filled.
        if (fmt[i] == '%' && i + 1 < fmt.size() && fmt[i + 1] == 's' && arg != args.end()) {
            out += *arg++;
            // Steps over the "s"; the loop's own increment steps over the "%".
            ++i;
        } else {
            out += fmt[i];
        }
    }
    return out;
}

// Takes the errno value as an argument, so the caller must save it before another library call can
// change it.
std::string systemReason(int e) {
    switch (e) {
    case ENOENT: return "tiedostoa tai hakemistoa ei ole";
    case EACCES: return "lupa evätty";
    case EPERM: return "toiminto ei ole sallittu";
    case EISDIR: return "on hakemisto";
    case ENOTDIR: return "polun osa ei ole hakemisto";
    case ENOSPC: return "laitteella ei ole tilaa";
    case EROFS: return "tiedostojärjestelmä on vain luettavissa";
    case EIO: return "siirräntävirhe";
    case EDQUOT: return "levykiintiö ylittyi";
    case ENAMETOOLONG: return "nimi on liian pitkä";
    case EFBIG: return "tiedosto on liian suuri";
    case ESPIPE: return "ei ole tavallinen tiedosto (putki tai laite)";
    // Codes without a Finnish text get the C library's wording, which follows the process locale
    // and may be in another language. The returned std::string holds its own copy of that text.
    default: return std::strerror(e);
    }
}

}  // namespace zeftran
