<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="fi">
<context>
    <name>zeftran::simview::SimulationMode</name>
    <message>
        <source>Simulointi</source>
        <translation>Simulation</translation>
    </message>
    <message>
        <source>Aihio...</source>
        <translation>Stock...</translation>
    </message>
    <message>
        <source>Rata</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>Kappale</source>
        <translation>Part</translation>
    </message>
    <message>
        <source>Poikkeamavärit</source>
        <translation>Deviation colours</translation>
    </message>
    <message>
        <source>Vie STL...</source>
        <translation>Export STL...</translation>
    </message>
    <message>
        <source>Vie aihio STL-tiedostoksi</source>
        <translation>Export the stock as STL</translation>
    </message>
    <message>
        <source>STL (*.stl)</source>
        <translation>STL (*.stl)</translation>
    </message>
    <message>
        <source>Vie STL</source>
        <translation>Export STL</translation>
    </message>
    <message>
        <source>Tallenna kuva...</source>
        <translation>Save picture...</translation>
    </message>
    <message>
        <source>Tallenna kuva</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>PNG (*.png)</source>
        <translation>PNG (*.png)</translation>
    </message>
    <message>
        <source>Simuloinnin havainnot</source>
        <translation>Simulation findings</translation>
    </message>
    <message>
        <source>Rivi</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Havainto</source>
        <translation>Finding</translation>
    </message>
    <message>
        <source>Syvyys</source>
        <translation>Depth</translation>
    </message>
    <message>
        <source>Lause</source>
        <translation>Statement</translation>
    </message>
    <message>
        <source>Napsautus vie havainnon riville ja kohtaan</source>
        <translation>A click goes to the finding&apos;s line and place</translation>
    </message>
    <message>
        <source>Simuloidaan... %p %</source>
        <translation>Simulating... %p %</translation>
    </message>
    <message>
        <source>Simuloidaan...</source>
        <translation>Simulating...</translation>
    </message>
    <message>
        <source>Simulointi keskeytyi: %1</source>
        <translation>The simulation stopped: %1</translation>
    </message>
    <message>
        <source>Tanko Ø%1 × %2, Z %3 … %4</source>
        <translation>Bar Ø%1 × %2, Z %3 … %4</translation>
    </message>
    <message>
        <source>Aihio X %1 … %2  Y %3 … %4  Z %5 … %6</source>
        <translation>Stock X %1 … %2  Y %3 … %4  Z %5 … %6</translation>
    </message>
    <message>
        <source>Resoluutio %1, poistettu %2, jäljellä %3 (tilavuus)</source>
        <translation>Resolution %1, removed %2, left %3 (volume)</translation>
    </message>
    <message>
        <source>Simuloitu %1 s</source>
        <translation>Simulated in %1 s</translation>
    </message>
    <message>
        <source>Liian suuri toistettavaksi: vain lopputulos</source>
        <translation>Too large to play back: the result only</translation>
    </message>
    <message>
        <source>Ei simuloitua aihiota</source>
        <translation>No simulated stock</translation>
    </message>
    <message>
        <source>Tiedostoa %1 ei voi kirjoittaa</source>
        <translation>Cannot write the file %1</translation>
    </message>
    <message>
        <source>pikaliike aineeseen</source>
        <translation>rapid into material</translation>
    </message>
    <message>
        <source>leikkaus karan seistessä</source>
        <translation>cut with the spindle off</translation>
    </message>
    <message>
        <source>leikkaus ilman syöttöä</source>
        <translation>cut with no feed</translation>
    </message>
    <message>
        <source>varsi osuu aineeseen</source>
        <translation>shank touches material</translation>
    </message>
    <message>
        <source>pidin osuu aineeseen</source>
        <translation>holder touches material</translation>
    </message>
    <message>
        <source>leikkaus lattiatason alle</source>
        <translation>cut below the floor</translation>
    </message>
    <message>
        <source>ylileikkaus</source>
        <translation>gouge</translation>
    </message>
    <message>
        <source>jäännös</source>
        <translation>left over</translation>
    </message>
</context>
<context>
    <name>zeftran::simview::StockDialog</name>
    <message>
        <source>Valitse tiedosto</source>
        <translation>Choose a file</translation>
    </message>
    <message>
        <source>Simuloinnin asetukset</source>
        <translation>Simulation options</translation>
    </message>
    <message>
        <source>ohjelman mukaan</source>
        <translation>from the program</translation>
    </message>
    <message>
        <source>laatikko</source>
        <translation>box</translation>
    </message>
    <message>
        <source>sorvin tanko</source>
        <translation>lathe bar</translation>
    </message>
    <message>
        <source>suljettu STL-pinta</source>
        <translation>closed STL surface</translation>
    </message>
    <message>
        <source>Ohjelman mukaan: syöttöliikkeiden ympärille, suurimman työkalun säteellä levennettynä</source>
        <translation>From the program: around the feed moves, widened by the largest tool radius</translation>
    </message>
    <message>
        <source>Aihio:</source>
        <translation>Stock:</translation>
    </message>
    <message>
        <source>Halkaisija:</source>
        <translation>Diameter:</translation>
    </message>
    <message>
        <source>Pituus:</source>
        <translation>Length:</translation>
    </message>
    <message>
        <source>STL (*.stl *.STL);;Kaikki (*)</source>
        <translation>STL (*.stl *.STL);;All (*)</translation>
    </message>
    <message>
        <source>oletus</source>
        <translation>default</translation>
    </message>
    <message>
        <source>Solun koko; oletus valitaan aihion koosta ja pienimmästä työkalusta</source>
        <translation>The cell size; the default is chosen from the stock&apos;s size and the smallest tool</translation>
    </message>
    <message>
        <source>Resoluutio:</source>
        <translation>Resolution:</translation>
    </message>
    <message>
        <source>Työkalutiedosto (*)</source>
        <translation>Tools file (*)</translation>
    </message>
    <message>
        <source>Varret ja pitimet työkalunumeroittain; tyhjä: oletukset</source>
        <translation>Shanks and holders by tool number; empty: the defaults</translation>
    </message>
    <message>
        <source>Työkalut:</source>
        <translation>Tools:</translation>
    </message>
    <message>
        <source>Valmis kappale, johon koneistettua verrataan; tyhjä: ei vertailua</source>
        <translation>The finished part to compare the machined stock with; empty: no comparison</translation>
    </message>
    <message>
        <source>Kappale:</source>
        <translation>Part:</translation>
    </message>
    <message>
        <source>Toleranssi:</source>
        <translation>Tolerance:</translation>
    </message>
    <message>
        <source>Simuloi</source>
        <translation>Simulate</translation>
    </message>
    <message>
        <source>Peruuta</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>zeftran::simview::StockView</name>
    <message>
        <source>OpenGL ei ole käytettävissä: aihiota ei voi piirtää</source>
        <translation>No OpenGL here: the stock cannot be drawn</translation>
    </message>
    <message>
        <source>ylileikkaus ≥ %1</source>
        <translation>gouge ≥ %1</translation>
    </message>
    <message>
        <source>ylileikkaus %1</source>
        <translation>gouge %1</translation>
    </message>
    <message>
        <source>toleranssissa ±%1</source>
        <translation>within ±%1</translation>
    </message>
    <message>
        <source>jäännös %1</source>
        <translation>left over %1</translation>
    </message>
    <message>
        <source>jäännös ≥ %1</source>
        <translation>left over ≥ %1</translation>
    </message>
</context>
</TS>
