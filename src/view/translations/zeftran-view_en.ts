<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="fi">
<context>
    <name>zeftran::view::ToolpathView</name>
    <message>
        <source>ei työkalua</source>
        <translation>no tool</translation>
    </message>
    <message>
        <source>työkalu %1</source>
        <translation>tool %1</translation>
    </message>
    <message>
        <source>ei syöttöä</source>
        <translation>no feed</translation>
    </message>
    <message>
        <source>syöttö %1</source>
        <translation>feed %1</translation>
    </message>
    <message>
        <source>syöttö %1 … %2</source>
        <translation>feed %1 … %2</translation>
    </message>
    <message>
        <source>Z %1</source>
        <translation>Z %1</translation>
    </message>
    <message>
        <source>rivit %1–%2</source>
        <translation>lines %1–%2</translation>
    </message>
    <message>
        <source>pikaliike</source>
        <translation>rapid</translation>
    </message>
</context>
<context>
    <name>zeftran::view::ViewerWindow</name>
    <message>
        <source>Ladataan... %p %</source>
        <translation>Loading... %p %</translation>
    </message>
    <message>
        <source>Näkymä</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Avaa...</source>
        <translation>Open...</translation>
    </message>
    <message>
        <source>Ylhäältä</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>Edestä</source>
        <translation>Front</translation>
    </message>
    <message>
        <source>Sivulta</source>
        <translation>Side</translation>
    </message>
    <message>
        <source>Isometrinen</source>
        <translation>Isometric</translation>
    </message>
    <message>
        <source>Sorvi</source>
        <translation>Lathe</translation>
    </message>
    <message>
        <source>Sovita kaikki</source>
        <translation>Fit all</translation>
    </message>
    <message>
        <source>Pikaliikkeet</source>
        <translation>Rapids</translation>
    </message>
    <message>
        <source>Työkaluakseli</source>
        <translation>Tool axis</translation>
    </message>
    <message>
        <source>Ruudukko</source>
        <translation>Grid</translation>
    </message>
    <message>
        <source>Sulje</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Esitys</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>Väri:</source>
        <translation>Colour:</translation>
    </message>
    <message>
        <source>työkalu</source>
        <translation>tool</translation>
    </message>
    <message>
        <source>syöttö</source>
        <translation>feed</translation>
    </message>
    <message>
        <source>Z</source>
        <translation>Z</translation>
    </message>
    <message>
        <source>järjestys</source>
        <translation>sequence</translation>
    </message>
    <message>
        <source>Mitä viivan väri kertoo</source>
        <translation>What the colour of a line tells</translation>
    </message>
    <message>
        <source>Leikkaus:</source>
        <translation>Section:</translation>
    </message>
    <message>
        <source>ei</source>
        <translation>none</translation>
    </message>
    <message>
        <source>Z-taso</source>
        <translation>Z level</translation>
    </message>
    <message>
        <source>näkymän taso</source>
        <translation>view plane</translation>
    </message>
    <message>
        <source>Z-taso piilottaa sen, mikä on tason yläpuolella; näkymän taso sen, mikä on katsojan ja tason välissä</source>
        <translation>A Z level hides what lies above it; a view plane what lies between the viewer and the plane</translation>
    </message>
    <message>
        <source>Leikkaustason korkeus tai syvyys</source>
        <translation>Height or depth of the section plane</translation>
    </message>
    <message>
        <source>Työkalut</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>Nro</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>Kuvaus</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Halkaisija</source>
        <translation>Diameter</translation>
    </message>
    <message>
        <source>Aika</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Valintaruutu näyttää tai piilottaa työkalun; kaksoisnapsautus vaihtaa värin.</source>
        <translation>The check box shows or hides the tool; a double click changes its colour.</translation>
    </message>
    <message>
        <source>Työkalun väri</source>
        <translation>Tool colour</translation>
    </message>
    <message>
        <source>Yhteenveto</source>
        <translation>Summary</translation>
    </message>
    <message>
        <source>Syöttöliikkeet</source>
        <translation>Feed moves</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>Liikkeet</source>
        <translation>Moves</translation>
    </message>
    <message>
        <source>Reiät</source>
        <translation>Holes</translation>
    </message>
    <message>
        <source>Yksiköt</source>
        <translation>Units</translation>
    </message>
    <message>
        <source>Tarkistukset</source>
        <translation>Checks</translation>
    </message>
    <message>
        <source>Havainnot</source>
        <translation>Findings</translation>
    </message>
    <message>
        <source>Rivi</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Tarkistus</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>Havainto</source>
        <translation>Finding</translation>
    </message>
    <message>
        <source>Napsautus vie havainnon riville ja kohtaan</source>
        <translation>A click goes to the finding&apos;s line and point</translation>
    </message>
    <message>
        <source>APT-teksti</source>
        <translation>APT text</translation>
    </message>
    <message>
        <source>Alkuun</source>
        <translation>To the start</translation>
    </message>
    <message>
        <source>Edellinen lause</source>
        <translation>Previous statement</translation>
    </message>
    <message>
        <source>Toista</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Toista / pysäytä</source>
        <translation>Play / stop</translation>
    </message>
    <message>
        <source>Seuraava lause</source>
        <translation>Next statement</translation>
    </message>
    <message>
        <source>Loppuun</source>
        <translation>To the end</translation>
    </message>
    <message>
        <source>lause kerrallaan</source>
        <translation>statement by statement</translation>
    </message>
    <message>
        <source>Toiston nopeus arvioituun koneistusaikaan nähden</source>
        <translation>Speed of play against the estimated machining time</translation>
    </message>
    <message>
        <source>Toiston kohta</source>
        <translation>Play position</translation>
    </message>
    <message>
        <source>Rivi:</source>
        <translation>Line:</translation>
    </message>
    <message>
        <source>Siirry riville (Enter)</source>
        <translation>Go to a line (Enter)</translation>
    </message>
    <message>
        <source>Napsautus mittaa pisteen, vaihto+napsautus etäisyyden siihen</source>
        <translation>A click measures a point, a shift-click the distance from it</translation>
    </message>
    <message>
        <source>zeftran-view — %1 (ladataan...)</source>
        <translation>zeftran-view — %1 (loading...)</translation>
    </message>
    <message>
        <source>kaikki %1 kunnossa</source>
        <translation>all %1 passed</translation>
    </message>
    <message>
        <source>%1 / %2 ei kunnossa</source>
        <translation>%1 of %2 failed</translation>
    </message>
    <message>
        <source>Rivi %1 / %2</source>
        <translation>Line %1 / %2</translation>
    </message>
    <message>
        <source>Rivi %1  X %2  Y %3  Z %4</source>
        <translation>Line %1  X %2  Y %3  Z %4</translation>
    </message>
    <message>
        <source>Aika %1 / %2  lause %3</source>
        <translation>Time %1 / %2  statement %3</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>Piste X %1  Y %2  Z %3  rivi %4</source>
        <translation>Point X %1  Y %2  Z %3  line %4</translation>
    </message>
    <message>
        <source>Etäisyys %1  ΔX %2  ΔY %3  ΔZ %4  (rivit %5 → %6)</source>
        <translation>Distance %1  ΔX %2  ΔY %3  ΔZ %4  (lines %5 → %6)</translation>
    </message>
    <message>
        <source>Pysäytä</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Avaa</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>APT tai INC (*.apt *.APT *.inc *.INC);;Kaikki (*)</source>
        <translation>APT or INC (*.apt *.APT *.inc *.INC);;All (*)</translation>
    </message>
    <message>
        <source>loppu</source>
        <translation>end</translation>
    </message>
    <message>
        <source>luku</source>
        <translation>read</translation>
    </message>
    <message>
        <source>kara</source>
        <translation>spindle</translation>
    </message>
    <message>
        <source>kaari</source>
        <translation>arc</translation>
    </message>
    <message>
        <source>akseli</source>
        <translation>axis</translation>
    </message>
    <message>
        <source>lukuarvo</source>
        <translation>number</translation>
    </message>
    <message>
        <source>turvataso</source>
        <translation>clearance</translation>
    </message>
    <message>
        <source>työalue</source>
        <translation>envelope</translation>
    </message>
    <message>
        <source>Operaatio</source>
        <translation>Operation</translation>
    </message>
    <message>
        <source>Operaatiot</source>
        <translation>Operations</translation>
    </message>
    <message>
        <source>ennen ensimmäistä OPERTN:ää</source>
        <translation>before the first OPERTN</translation>
    </message>
</context>
</TS>
