<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL">
<context>
    <name>MainWindow</name>
    <message>
        <source>Placement: %1</source>
        <translation>Plaatsing: %1</translation>
    </message>
    <message>
        <source>Found %1, %2 px from its place (score %3)</source>
        <translation>Gevonden %1, %2 px van zijn plaats (score %3)</translation>
    </message>
    <message>
        <source>Not found (best score %1)</source>
        <translation>Niet gevonden (beste score %1)</translation>
    </message>
    <message>
        <source>Not matched: %1</source>
        <translation>Niet gevonden: %1</translation>
    </message>
    <message>
        <source>These photos hold the result of an earlier run, their originals are in the Trash:
%1
This run would fill the results again; Revert them first to fill the originals. Inpaint anyway?</source>
        <translation>Deze foto&apos;s bevatten het resultaat van een eerdere reeks, hun originelen liggen in de prullenbak:
%1
Deze reeks zou de resultaten opnieuw vullen; draai ze eerst terug om de originelen te vullen. Toch retoucheren?</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>Uitvoeren</translation>
    </message>
    <message>
        <source>Inpaint selected</source>
        <translation>Selectie retoucheren</translation>
    </message>
    <message>
        <source>Inpaint the selected photos of the list only</source>
        <translation>Alleen de geselecteerde foto&apos;s van de lijst retoucheren</translation>
    </message>
    <message>
        <source>Revert</source>
        <translation>Terugdraaien</translation>
    </message>
    <message>
        <source>Take back the results of the selected photos: each original returns</source>
        <translation>De resultaten van de geselecteerde foto&apos;s terugdraaien: elk origineel keert terug</translation>
    </message>
    <message>
        <source>%1 as the run wrote it: Show Original and Split View compare it with the photo before the run</source>
        <translation>%1 zoals de reeks het schreef: Origineel tonen en Gesplitste weergave vergelijken het met de foto van vóór de reeks</translation>
    </message>
    <message>
        <source>Cannot show the result %1: %2</source>
        <translation>Kan het resultaat %1 niet tonen: %2</translation>
    </message>
    <message>
        <source>it is no longer of the photo&apos;s size</source>
        <translation>het heeft niet meer de grootte van de foto</translation>
    </message>
    <message>
        <source>%1: no result of a run to take back</source>
        <translation>%1: geen resultaat van een reeks om terug te draaien</translation>
    </message>
    <message>
        <source>Taken back: %1 of %2</source>
        <translation>Teruggedraaid: %1 van %2</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Voorbeeld</translation>
    </message>
    <message>
        <source>Fill the shown photo under the mask, writing nothing (P)</source>
        <translation>De getoonde foto onder het masker vullen, zonder iets te schrijven (P)</translation>
    </message>
    <message>
        <source>Live preview</source>
        <translation>Live voorbeeld</translation>
    </message>
    <message>
        <source>Fill the shown photo again after each change of the mask</source>
        <translation>De getoonde foto na elke wijziging van het masker opnieuw vullen</translation>
    </message>
    <message>
        <source>Show Original</source>
        <translation>Origineel tonen</translation>
    </message>
    <message>
        <source>Show the photo without the preview (or hold \)</source>
        <translation>De foto zonder het voorbeeld tonen (of houd \ ingedrukt)</translation>
    </message>
    <message>
        <source>Mask Opacity</source>
        <translation>Maskerdekking</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>Tessaly Help</source>
        <translation>Tessaly-help</translation>
    </message>
    <message>
        <source>Show Mask</source>
        <translation>Masker tonen</translation>
    </message>
    <message>
        <source>Show the mask over the photo</source>
        <translation>Het masker over de foto tonen</translation>
    </message>
    <message>
        <source>Split View</source>
        <translation>Gesplitste weergave</translation>
    </message>
    <message>
        <source>Show the photo as it is left of a divider and the preview right of it</source>
        <translation>Links van een scheidingslijn de foto tonen zoals hij is, rechts ervan het voorbeeld</translation>
    </message>
    <message>
        <source>Computing the preview</source>
        <translation>Het voorbeeld wordt berekend</translation>
    </message>
    <message>
        <source>No preview of %1: %2</source>
        <translation>Geen voorbeeld van %1: %2</translation>
    </message>
    <message>
        <source>Inpainting...</source>
        <translation>Bezig met retoucheren…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuleren</translation>
    </message>
    <message>
        <source>Marker
Size</source>
        <translation>Marker-
grootte</translation>
    </message>
    <message>
        <source>Tolerance</source>
        <translation>Tolerantie</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Gereed</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Toevoegen</translation>
    </message>
    <message>
        <source>Add images</source>
        <translation>Afbeeldingen toevoegen</translation>
    </message>
    <message>
        <source>Add Images</source>
        <translation>Afbeeldingen toevoegen</translation>
    </message>
    <message>
        <source>Add selected images</source>
        <translation>Geselecteerde afbeeldingen toevoegen</translation>
    </message>
    <message>
        <source>Add Folder Only</source>
        <translation>Map toevoegen (zonder submappen)</translation>
    </message>
    <message>
        <source>Add images from selected folder only</source>
        <translation>Alleen de afbeeldingen uit de geselecteerde map toevoegen</translation>
    </message>
    <message>
        <source>Add Folder With Subfolders</source>
        <translation>Map met submappen toevoegen</translation>
    </message>
    <message>
        <source>Add images from selected folder with all subfolders</source>
        <translation>Afbeeldingen uit de geselecteerde map en alle submappen toevoegen</translation>
    </message>
    <message>
        <source>Remove File</source>
        <translation>Bestand verwijderen</translation>
    </message>
    <message>
        <source>Remove selected file from the list</source>
        <translation>Het geselecteerde bestand uit de lijst verwijderen</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>Lijst wissen</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Afsluiten</translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation>Het programma afsluiten</translation>
    </message>
    <message>
        <source>Undo Mask</source>
        <translation>Masker ongedaan maken</translation>
    </message>
    <message>
        <source>Undo the last action</source>
        <translation>De laatste handeling ongedaan maken</translation>
    </message>
    <message>
        <source>Redo Mask</source>
        <translation>Masker opnieuw uitvoeren</translation>
    </message>
    <message>
        <source>Redo the previously undone action</source>
        <translation>De laatst ongedaan gemaakte handeling opnieuw uitvoeren</translation>
    </message>
    <message>
        <source>Save Mask</source>
        <translation>Masker opslaan</translation>
    </message>
    <message>
        <source>Save the mask to disk</source>
        <translation>Het masker in een bestand opslaan</translation>
    </message>
    <message>
        <source>Load Mask</source>
        <translation>Masker laden</translation>
    </message>
    <message>
        <source>Load the mask from disk</source>
        <translation>Een masker uit een bestand laden</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Inzoomen</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Uitzoomen</translation>
    </message>
    <message>
        <source>Normal View</source>
        <translation>Ware grootte</translation>
    </message>
    <message>
        <source>Zoom to Fit</source>
        <translation>Passend in venster</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Over Tessaly</translation>
    </message>
    <message>
        <source>Show the application&apos;s About box</source>
        <translation>Informatie over het programma weergeven</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Show the application&apos;s Help</source>
        <translation>De help van het programma weergeven</translation>
    </message>
    <message>
        <source>Inpaint</source>
        <translation>Retoucheren</translation>
    </message>
    <message>
        <source>Clear Mask</source>
        <translation>Masker wissen</translation>
    </message>
    <message>
        <source>Marker</source>
        <translation>Marker</translation>
    </message>
    <message>
        <source>Paint over unwanted object</source>
        <translation>Het ongewenste object overschilderen</translation>
    </message>
    <message>
        <source>Lasso</source>
        <translation>Lasso</translation>
    </message>
    <message>
        <source>Creates free-hand selection</source>
        <translation>Maakt een selectie uit de vrije hand</translation>
    </message>
    <message>
        <source>Polygonal Lasso</source>
        <translation>Veelhoeklasso</translation>
    </message>
    <message>
        <source>Creates polygonal selection.</source>
        <translation>Maakt een veelhoekige selectie.</translation>
    </message>
    <message>
        <source>Magic Wand</source>
        <translation>Toverstaf</translation>
    </message>
    <message>
        <source>Allows you to select an area of an image based on its colour.</source>
        <translation>Selecteert een gebied van de afbeelding op basis van de kleur.</translation>
    </message>
    <message>
        <source>Eraser</source>
        <translation>Gum</translation>
    </message>
    <message>
        <source>Erase markings</source>
        <translation>Markeringen uitgummen</translation>
    </message>
    <message>
        <source>Sample From</source>
        <translation>Kopieerbron</translation>
    </message>
    <message>
        <source>Paint where fills copy from, or where they never copy from</source>
        <translation>Schilder waar vullingen van kopiëren, of waar ze nooit van kopiëren</translation>
    </message>
    <message>
        <source>Copy from here</source>
        <translation>Hiervandaan kopiëren</translation>
    </message>
    <message>
        <source>Never copy from here</source>
        <translation>Nooit hiervandaan kopiëren</translation>
    </message>
    <message>
        <source>Erase sampling</source>
        <translation>Bron wissen</translation>
    </message>
    <message>
        <source>Brush
Size</source>
        <translation>Penseel-
grootte</translation>
    </message>
    <message>
        <source>The sampling area %1 was left out: %2</source>
        <translation>Het bronvlak %1 is weggelaten: %2</translation>
    </message>
    <message>
        <source>it is %1 × %2 pixels, the image %3 × %4 pixels.</source>
        <translation>het is %1 × %2 pixels, de afbeelding %3 × %4 pixels.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Bestand</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bewerken</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Beeld</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Bestanden</translation>
    </message>
    <message>
        <source>Select one or more images to add</source>
        <translation>Selecteer een of meer afbeeldingen om toe te voegen</translation>
    </message>
    <message>
        <source>Add Directory</source>
        <translation>Map toevoegen</translation>
    </message>
    <message>
        <source>Add Directory and All Subdirectories</source>
        <translation>Map met alle submappen toevoegen</translation>
    </message>
    <message>
        <source>Cannot read file %1.</source>
        <translation>Kan bestand %1 niet lezen.</translation>
    </message>
    <message>
        <source>Tessaly can process images with the same size and orientation.
If you have images with different sizes or orientation please process them separately.</source>
        <translation>Tessaly kan alleen afbeeldingen met dezelfde grootte en oriëntatie samen verwerken.
Verwerk afbeeldingen met een andere grootte of oriëntatie afzonderlijk.</translation>
    </message>
    <message>
        <source>File loaded</source>
        <translation>Bestand geladen</translation>
    </message>
    <message>
        <source>The mask is laid on this photo by its placement: %1</source>
        <translation>Het masker wordt door zijn plaatsing op deze foto gelegd: %1</translation>
    </message>
    <message>
        <source>%1; the object was found moved by (%2, %3), match %4</source>
        <translation>%1; het object is verschoven met (%2, %3) gevonden, overeenkomst %4</translation>
    </message>
    <message>
        <source>%1; the object was not found within %2 px (best match %3)</source>
        <translation>%1; het object is niet gevonden binnen %2 px (beste overeenkomst %3)</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Opslaan als</translation>
    </message>
    <message>
        <source>You must first add image.</source>
        <translation>Voeg eerst een afbeelding toe.</translation>
    </message>
    <message>
        <source>Open Mask</source>
        <translation>Masker openen</translation>
    </message>
    <message>
        <source>Mask size not equal image size.</source>
        <translation>De grootte van het masker komt niet overeen met die van de afbeelding.</translation>
    </message>
    <message>
        <source>The mask is %1 × %2 pixels, the image %3 × %4 pixels.</source>
        <translation>Het masker is %1 × %2 pixels, de afbeelding %3 × %4 pixels.</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 bestaat al.
Wilt u het vervangen?</translation>
    </message>
    <message>
        <source>Processing File %1 of %2</source>
        <translation>Bestand %1 van %2 wordt verwerkt</translation>
    </message>
    <message>
        <source>About %1 left</source>
        <translation>Nog ongeveer %1</translation>
    </message>
    <message>
        <source>Written: %1</source>
        <translation>Geschreven: %1</translation>
    </message>
    <message>
        <source>Passed over (other size): %1</source>
        <translation>Overgeslagen (andere grootte): %1</translation>
    </message>
    <message>
        <source>Unreadable: %1</source>
        <translation>Onleesbaar: %1</translation>
    </message>
    <message>
        <source>Not written: %1</source>
        <translation>Niet geschreven: %1</translation>
    </message>
    <message>
        <source>Interrupted: %1</source>
        <translation>Onderbroken: %1</translation>
    </message>
    <message>
        <source>Not started: %1</source>
        <translation>Niet begonnen: %1</translation>
    </message>
    <message>
        <source>JPEG blocks not kept: %1</source>
        <translation>JPEG-blokken niet behouden: %1</translation>
    </message>
    <message>
        <source>JPEG blocks not kept for %1: %2</source>
        <translation>JPEG-blokken van %1 niet behouden: %2</translation>
    </message>
    <message>
        <source>The output folder %1 holds photos of the list: the results would replace them.
Please choose another folder.</source>
        <translation>De uitvoermap %1 bevat foto's uit de lijst: de resultaten zouden ze vervangen.
Kies een andere map.</translation>
    </message>
    <message>
        <source>%1 is damaged and will be passed over: %2</source>
        <translation>%1 is beschadigd en wordt overgeslagen: %2</translation>
    </message>
    <message>
        <source>The mask covers %1% of the photo: most of every photo of the list would be replaced.
Inpaint anyway?</source>
        <translation>Het masker bedekt %1% van de foto: het grootste deel van elke foto in de lijst zou worden vervangen.
Toch invullen?</translation>
    </message>
    <message>
        <source>Cannot write file %1.</source>
        <translation>Kan bestand %1 niet schrijven.</translation>
    </message>
</context>
<context>
    <name>ImageList</name>
    <message>
        <source>Add or drop photos here</source>
        <translation>Voeg foto's toe of sleep ze hierheen</translation>
    </message>
    <message>
        <source>cannot be read</source>
        <translation>kan niet worden gelezen</translation>
    </message>
    <message>
        <source>%1 × %2 pixels</source>
        <translation>%1 × %2 pixels</translation>
    </message>
    <message>
        <source>Cannot be read: %1</source>
        <translation>Niet leesbaar: %1</translation>
    </message>
    <message>
        <source>Another size than the mask (%1 × %2): a run passes it over</source>
        <translation>Andere grootte dan het masker (%1 × %2): een bewerking slaat het over</translation>
    </message>
</context>
<context>
    <name>SettingsDlg</name>
    <message>
        <source>Other photos</source>
        <translation>Andere foto&apos;s</translation>
    </message>
    <message>
        <source>Placement</source>
        <translation>Plaatsing</translation>
    </message>
    <message>
        <source>Same size only</source>
        <translation>Alleen dezelfde grootte</translation>
    </message>
    <message>
        <source>Turned with the camera</source>
        <translation>Meegedraaid met de camera</translation>
    </message>
    <message>
        <source>Same distance to the top-left corner</source>
        <translation>Zelfde afstand tot de linkerbovenhoek</translation>
    </message>
    <message>
        <source>Same distance to the top-right corner</source>
        <translation>Zelfde afstand tot de rechterbovenhoek</translation>
    </message>
    <message>
        <source>Same distance to the bottom-left corner</source>
        <translation>Zelfde afstand tot de linkeronderhoek</translation>
    </message>
    <message>
        <source>Same distance to the bottom-right corner</source>
        <translation>Zelfde afstand tot de rechteronderhoek</translation>
    </message>
    <message>
        <source>Same distance to the centre</source>
        <translation>Zelfde afstand tot het midden</translation>
    </message>
    <message>
        <source>Scaled to the photo</source>
        <translation>Geschaald naar de foto</translation>
    </message>
    <message>
        <source>Find the object within N pixels</source>
        <translation>Object zoeken binnen N pixels</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Uit</translation>
    </message>
    <message>
        <source>Fill photos where the object is not found</source>
        <translation>Foto&apos;s vullen waarop het object niet gevonden wordt</translation>
    </message>
    <message>
        <source>Keep replaced originals in the Trash</source>
        <translation>Vervangen originelen in de prullenbak bewaren</translation>
    </message>
    <message>
        <source>Parallel jobs</source>
        <translation>Parallelle taken</translation>
    </message>
    <message>
        <source>Keep the untouched JPEG data</source>
        <translation>Onaangeroerde JPEG-gegevens behouden</translation>
    </message>
    <message>
        <source>Overwrite original images</source>
        <translation>Originele afbeeldingen overschrijven</translation>
    </message>
    <message>
        <source>Rename modified images and place them in the source folder</source>
        <translation>Bewerkte afbeeldingen hernoemen en in de bronmap plaatsen</translation>
    </message>
    <message>
        <source>Place modified images in the following folder</source>
        <translation>Bewerkte afbeeldingen in de volgende map plaatsen</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Bladeren</translation>
    </message>
    <message>
        <source>Blend edges</source>
        <translation>Randen laten overvloeien</translation>
    </message>
    <message>
        <source>Jpeg Quality</source>
        <translation>JPEG-kwaliteit</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuleren</translation>
    </message>
    <message>
        <source>Output Settings</source>
        <translation>Uitvoerinstellingen</translation>
    </message>
    <message>
        <source>Browse for folder</source>
        <translation>Map selecteren</translation>
    </message>
    <message>
        <source>If you select this option,
your original files will be unrecoverably overwritten.
Would you like to continue?</source>
        <translation>Als u deze optie kiest,
worden uw originele bestanden onherroepelijk overschreven.
Wilt u doorgaan?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nee</translation>
    </message>
</context>
<context>
    <name>BatchRun</name>
    <message>
        <source>The object was not found within %1 px (best match %2).</source>
        <translation>Het object is binnen %1 px niet gevonden (beste overeenkomst %2).</translation>
    </message>
    <message>
        <source>The masked region is too plain to be found.</source>
        <translation>Het gemaskeerde gebied is te egaal om te vinden.</translation>
    </message>
    <message>
        <source>The mask marks no pixel on this photo.</source>
        <translation>Het masker markeert op deze foto geen pixel.</translation>
    </message>
    <message>
        <source>%1, the mask is %2</source>
        <translation>%1, het masker is %2</translation>
    </message>
    <message>
        <source>%1 in the camera&apos;s frame, the mask is %2</source>
        <translation>%1 in het beeld van de camera, het masker is %2</translation>
    </message>
    <message>
        <source>%1: the mask would reach past its edge</source>
        <translation>%1: het masker zou over de rand reiken</translation>
    </message>
    <message>
        <source>%1, another aspect ratio than the mask&apos;s %2</source>
        <translation>%1, een andere beeldverhouding dan die van het masker %2</translation>
    </message>
    <message>
        <source>found %1, %2 px away, where the mask would reach past the photo&apos;s edge</source>
        <translation>%1, %2 px verderop gevonden, waar het masker over de rand van de foto zou reiken</translation>
    </message>
    <message>
        <source>The run log cannot be written: %1</source>
        <translation>Het logboek van de runs kan niet worden geschreven: %1</translation>
    </message>
    <message>
        <source>The run was cancelled before this image began.</source>
        <translation>De reeks werd geannuleerd voordat deze afbeelding aan de beurt was.</translation>
    </message>
    <message>
        <source>The mask marks no pixel.</source>
        <translation>Het masker markeert geen enkele pixel.</translation>
    </message>
    <message>
        <source>The mask leaves nothing to copy from.</source>
        <translation>Het masker laat niets over om uit te kopiëren.</translation>
    </message>
    <message>
        <source>Not enough memory to read this image.</source>
        <translation>Niet genoeg geheugen om deze afbeelding te lezen.</translation>
    </message>
    <message>
        <source>Not enough memory to fill this image.</source>
        <translation>Niet genoeg geheugen om deze afbeelding op te vullen.</translation>
    </message>
    <message>
        <source>The fill failed: %1</source>
        <translation>Het opvullen is mislukt: %1</translation>
    </message>
    <message>
        <source>The file cannot be read as an image.</source>
        <translation>Het bestand kan niet als afbeelding worden gelezen.</translation>
    </message>
    <message>
        <source>%1 × %2, the mask is %3 × %4</source>
        <translation>%1 × %2, het masker is %3 × %4</translation>
    </message>
    <message>
        <source>The run was cancelled while this image was being filled.</source>
        <translation>De reeks werd geannuleerd terwijl deze afbeelding werd opgevuld.</translation>
    </message>
    <message>
        <source>The file could not be written.</source>
        <translation>Het bestand kon niet worden geschreven.</translation>
    </message>
    <message>
        <source>written as %1</source>
        <translation>geschreven als %1</translation>
    </message>
</context>
</TS>
