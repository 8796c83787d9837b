<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>MainWindow</name>
    <message>
        <source>Placement: %1</source>
        <translation>Platzierung: %1</translation>
    </message>
    <message>
        <source>Found %1, %2 px from its place (score %3)</source>
        <translation>Gefunden %1, %2 px von seinem Platz (Wert %3)</translation>
    </message>
    <message>
        <source>Not found (best score %1)</source>
        <translation>Nicht gefunden (bester Wert %1)</translation>
    </message>
    <message>
        <source>Not matched: %1</source>
        <translation>Nicht gefunden: %1</translation>
    </message>
    <message>
        <source>These photos hold the result of an earlier run, their originals are in the Trash:
%1
This run would fill the results again; Revert them first to fill the originals. Inpaint anyway?</source>
        <translation>Diese Fotos enthalten das Ergebnis eines früheren Laufs, ihre Originale liegen im Papierkorb:
%1
Dieser Lauf würde die Ergebnisse erneut füllen; nehmen Sie sie zuerst zurück, um die Originale zu füllen. Trotzdem retuschieren?</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>Ausführen</translation>
    </message>
    <message>
        <source>Inpaint selected</source>
        <translation>Auswahl retuschieren</translation>
    </message>
    <message>
        <source>Inpaint the selected photos of the list only</source>
        <translation>Nur die ausgewählten Fotos der Liste retuschieren</translation>
    </message>
    <message>
        <source>Revert</source>
        <translation>Zurücknehmen</translation>
    </message>
    <message>
        <source>Take back the results of the selected photos: each original returns</source>
        <translation>Die Ergebnisse der ausgewählten Fotos zurücknehmen: jedes Original kehrt zurück</translation>
    </message>
    <message>
        <source>%1 as the run wrote it: Show Original and Split View compare it with the photo before the run</source>
        <translation>%1, wie der Lauf es geschrieben hat: „Original zeigen“ und „Geteilte Ansicht“ vergleichen es mit dem Foto vor dem Lauf</translation>
    </message>
    <message>
        <source>Cannot show the result %1: %2</source>
        <translation>Das Ergebnis %1 kann nicht gezeigt werden: %2</translation>
    </message>
    <message>
        <source>it is no longer of the photo&apos;s size</source>
        <translation>es hat nicht mehr die Größe des Fotos</translation>
    </message>
    <message>
        <source>%1: no result of a run to take back</source>
        <translation>%1: kein Ergebnis eines Laufs zum Zurücknehmen</translation>
    </message>
    <message>
        <source>Taken back: %1 of %2</source>
        <translation>Zurückgenommen: %1 von %2</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Fill the shown photo under the mask, writing nothing (P)</source>
        <translation>Das angezeigte Foto unter der Maske füllen, ohne etwas zu schreiben (P)</translation>
    </message>
    <message>
        <source>Live preview</source>
        <translation>Live-Vorschau</translation>
    </message>
    <message>
        <source>Fill the shown photo again after each change of the mask</source>
        <translation>Das angezeigte Foto nach jeder Änderung der Maske erneut füllen</translation>
    </message>
    <message>
        <source>Show Original</source>
        <translation>Original zeigen</translation>
    </message>
    <message>
        <source>Show the photo without the preview (or hold \)</source>
        <translation>Das Foto ohne die Vorschau zeigen (oder \ gedrückt halten)</translation>
    </message>
    <message>
        <source>Mask Opacity</source>
        <translation>Maskendeckkraft</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>Tessaly Help</source>
        <translation>Tessaly-Hilfe</translation>
    </message>
    <message>
        <source>Show Mask</source>
        <translation>Maske zeigen</translation>
    </message>
    <message>
        <source>Show the mask over the photo</source>
        <translation>Die Maske über dem Foto zeigen</translation>
    </message>
    <message>
        <source>Split View</source>
        <translation>Geteilte Ansicht</translation>
    </message>
    <message>
        <source>Show the photo as it is left of a divider and the preview right of it</source>
        <translation>Links einer Trennlinie das Foto zeigen, wie es ist, rechts davon die Vorschau</translation>
    </message>
    <message>
        <source>Computing the preview</source>
        <translation>Die Vorschau wird berechnet</translation>
    </message>
    <message>
        <source>No preview of %1: %2</source>
        <translation>Keine Vorschau für %1: %2</translation>
    </message>
    <message>
        <source>Inpainting...</source>
        <translation>Bilder werden retuschiert …</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Marker
Size</source>
        <translation>Marker-
größe</translation>
    </message>
    <message>
        <source>Tolerance</source>
        <translation>Toleranz</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Add images</source>
        <translation>Bilder hinzufügen</translation>
    </message>
    <message>
        <source>Add Images</source>
        <translation>Bilder hinzufügen</translation>
    </message>
    <message>
        <source>Add selected images</source>
        <translation>Ausgewählte Bilder hinzufügen</translation>
    </message>
    <message>
        <source>Add Folder Only</source>
        <translation>Ordner hinzufügen (ohne Unterordner)</translation>
    </message>
    <message>
        <source>Add images from selected folder only</source>
        <translation>Nur die Bilder aus dem ausgewählten Ordner hinzufügen</translation>
    </message>
    <message>
        <source>Add Folder With Subfolders</source>
        <translation>Ordner mit Unterordnern hinzufügen</translation>
    </message>
    <message>
        <source>Add images from selected folder with all subfolders</source>
        <translation>Bilder aus dem ausgewählten Ordner und allen Unterordnern hinzufügen</translation>
    </message>
    <message>
        <source>Remove File</source>
        <translation>Datei entfernen</translation>
    </message>
    <message>
        <source>Remove selected file from the list</source>
        <translation>Ausgewählte Datei aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>Liste leeren</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation>Das Programm beenden</translation>
    </message>
    <message>
        <source>Undo Mask</source>
        <translation>Maske rückgängig</translation>
    </message>
    <message>
        <source>Undo the last action</source>
        <translation>Die letzte Aktion rückgängig machen</translation>
    </message>
    <message>
        <source>Redo Mask</source>
        <translation>Maske wiederherstellen</translation>
    </message>
    <message>
        <source>Redo the previously undone action</source>
        <translation>Die zuletzt rückgängig gemachte Aktion wiederherstellen</translation>
    </message>
    <message>
        <source>Save Mask</source>
        <translation>Maske speichern</translation>
    </message>
    <message>
        <source>Save the mask to disk</source>
        <translation>Die Maske in einer Datei speichern</translation>
    </message>
    <message>
        <source>Load Mask</source>
        <translation>Maske laden</translation>
    </message>
    <message>
        <source>Load the mask from disk</source>
        <translation>Eine Maske aus einer Datei laden</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Normal View</source>
        <translation>Originalgröße</translation>
    </message>
    <message>
        <source>Zoom to Fit</source>
        <translation>An Fenster anpassen</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über Tessaly</translation>
    </message>
    <message>
        <source>Show the application&apos;s About box</source>
        <translation>Informationen über das Programm anzeigen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Show the application&apos;s Help</source>
        <translation>Die Hilfe zum Programm anzeigen</translation>
    </message>
    <message>
        <source>Inpaint</source>
        <translation>Retuschieren</translation>
    </message>
    <message>
        <source>Clear Mask</source>
        <translation>Maske löschen</translation>
    </message>
    <message>
        <source>Marker</source>
        <translation>Marker</translation>
    </message>
    <message>
        <source>Paint over unwanted object</source>
        <translation>Das unerwünschte Objekt übermalen</translation>
    </message>
    <message>
        <source>Lasso</source>
        <translation>Lasso</translation>
    </message>
    <message>
        <source>Creates free-hand selection</source>
        <translation>Erstellt eine Freihandauswahl</translation>
    </message>
    <message>
        <source>Polygonal Lasso</source>
        <translation>Polygon-Lasso</translation>
    </message>
    <message>
        <source>Creates polygonal selection.</source>
        <translation>Erstellt eine polygonale Auswahl.</translation>
    </message>
    <message>
        <source>Magic Wand</source>
        <translation>Zauberstab</translation>
    </message>
    <message>
        <source>Allows you to select an area of an image based on its colour.</source>
        <translation>Wählt einen Bildbereich anhand seiner Farbe aus.</translation>
    </message>
    <message>
        <source>Eraser</source>
        <translation>Radiergummi</translation>
    </message>
    <message>
        <source>Erase markings</source>
        <translation>Markierungen wegradieren</translation>
    </message>
    <message>
        <source>Sample From</source>
        <translation>Kopierquelle</translation>
    </message>
    <message>
        <source>Paint where fills copy from, or where they never copy from</source>
        <translation>Malen, woher Füllungen kopieren oder woher sie nie kopieren</translation>
    </message>
    <message>
        <source>Copy from here</source>
        <translation>Von hier kopieren</translation>
    </message>
    <message>
        <source>Never copy from here</source>
        <translation>Nie von hier kopieren</translation>
    </message>
    <message>
        <source>Erase sampling</source>
        <translation>Quelle löschen</translation>
    </message>
    <message>
        <source>Brush
Size</source>
        <translation>Pinsel-
größe</translation>
    </message>
    <message>
        <source>The sampling area %1 was left out: %2</source>
        <translation>Der Quellbereich %1 wurde ausgelassen: %2</translation>
    </message>
    <message>
        <source>it is %1 × %2 pixels, the image %3 × %4 pixels.</source>
        <translation>er hat %1 × %2 Pixel, das Bild %3 × %4 Pixel.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Select one or more images to add</source>
        <translation>Ein oder mehrere Bilder zum Hinzufügen auswählen</translation>
    </message>
    <message>
        <source>Add Directory</source>
        <translation>Ordner hinzufügen</translation>
    </message>
    <message>
        <source>Add Directory and All Subdirectories</source>
        <translation>Ordner mit allen Unterordnern hinzufügen</translation>
    </message>
    <message>
        <source>Cannot read file %1.</source>
        <translation>Die Datei %1 kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Tessaly can process images with the same size and orientation.
If you have images with different sizes or orientation please process them separately.</source>
        <translation>Tessaly kann nur Bilder gleicher Größe und Ausrichtung gemeinsam bearbeiten.
Bitte bearbeiten Sie Bilder unterschiedlicher Größe oder Ausrichtung getrennt.</translation>
    </message>
    <message>
        <source>File loaded</source>
        <translation>Datei geladen</translation>
    </message>
    <message>
        <source>The mask is laid on this photo by its placement: %1</source>
        <translation>Die Maske wird durch ihre Platzierung auf dieses Foto gelegt: %1</translation>
    </message>
    <message>
        <source>%1; the object was found moved by (%2, %3), match %4</source>
        <translation>%1; das Objekt wurde verschoben um (%2, %3) gefunden, Übereinstimmung %4</translation>
    </message>
    <message>
        <source>%1; the object was not found within %2 px (best match %3)</source>
        <translation>%1; das Objekt wurde innerhalb von %2 px nicht gefunden (beste Übereinstimmung %3)</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>You must first add image.</source>
        <translation>Bitte fügen Sie zuerst ein Bild hinzu.</translation>
    </message>
    <message>
        <source>Open Mask</source>
        <translation>Maske öffnen</translation>
    </message>
    <message>
        <source>Mask size not equal image size.</source>
        <translation>Die Größe der Maske stimmt nicht mit der Bildgröße überein.</translation>
    </message>
    <message>
        <source>The mask is %1 × %2 pixels, the image %3 × %4 pixels.</source>
        <translation>Die Maske hat %1 × %2 Pixel, das Bild %3 × %4 Pixel.</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 ist bereits vorhanden.
Möchten Sie die Datei ersetzen?</translation>
    </message>
    <message>
        <source>Processing File %1 of %2</source>
        <translation>Datei %1 von %2 wird bearbeitet</translation>
    </message>
    <message>
        <source>About %1 left</source>
        <translation>Noch etwa %1</translation>
    </message>
    <message>
        <source>Written: %1</source>
        <translation>Geschrieben: %1</translation>
    </message>
    <message>
        <source>Passed over (other size): %1</source>
        <translation>Übersprungen (andere Größe): %1</translation>
    </message>
    <message>
        <source>Unreadable: %1</source>
        <translation>Nicht lesbar: %1</translation>
    </message>
    <message>
        <source>Not written: %1</source>
        <translation>Nicht geschrieben: %1</translation>
    </message>
    <message>
        <source>Interrupted: %1</source>
        <translation>Unterbrochen: %1</translation>
    </message>
    <message>
        <source>Not started: %1</source>
        <translation>Nicht begonnen: %1</translation>
    </message>
    <message>
        <source>JPEG blocks not kept: %1</source>
        <translation>JPEG-Blöcke nicht erhalten: %1</translation>
    </message>
    <message>
        <source>JPEG blocks not kept for %1: %2</source>
        <translation>JPEG-Blöcke von %1 nicht erhalten: %2</translation>
    </message>
    <message>
        <source>The output folder %1 holds photos of the list: the results would replace them.
Please choose another folder.</source>
        <translation>Der Ausgabeordner %1 enthält Fotos der Liste: Die Ergebnisse würden sie ersetzen.
Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>%1 is damaged and will be passed over: %2</source>
        <translation>%1 ist beschädigt und wird übersprungen: %2</translation>
    </message>
    <message>
        <source>The mask covers %1% of the photo: most of every photo of the list would be replaced.
Inpaint anyway?</source>
        <translation>Die Maske bedeckt %1% des Fotos: Der größte Teil jedes Fotos der Liste würde ersetzt.
Trotzdem ausfüllen?</translation>
    </message>
    <message>
        <source>Cannot write file %1.</source>
        <translation>Die Datei %1 kann nicht geschrieben werden.</translation>
    </message>
</context>
<context>
    <name>ImageList</name>
    <message>
        <source>Add or drop photos here</source>
        <translation>Fotos hinzufügen oder hierher ziehen</translation>
    </message>
    <message>
        <source>cannot be read</source>
        <translation>kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>%1 × %2 pixels</source>
        <translation>%1 × %2 Pixel</translation>
    </message>
    <message>
        <source>Cannot be read: %1</source>
        <translation>Nicht lesbar: %1</translation>
    </message>
    <message>
        <source>Another size than the mask (%1 × %2): a run passes it over</source>
        <translation>Andere Größe als die Maske (%1 × %2): ein Lauf überspringt es</translation>
    </message>
</context>
<context>
    <name>SettingsDlg</name>
    <message>
        <source>Other photos</source>
        <translation>Andere Fotos</translation>
    </message>
    <message>
        <source>Placement</source>
        <translation>Platzierung</translation>
    </message>
    <message>
        <source>Same size only</source>
        <translation>Nur gleiche Größe</translation>
    </message>
    <message>
        <source>Turned with the camera</source>
        <translation>Mit der Kamera gedreht</translation>
    </message>
    <message>
        <source>Same distance to the top-left corner</source>
        <translation>Gleicher Abstand zur oberen linken Ecke</translation>
    </message>
    <message>
        <source>Same distance to the top-right corner</source>
        <translation>Gleicher Abstand zur oberen rechten Ecke</translation>
    </message>
    <message>
        <source>Same distance to the bottom-left corner</source>
        <translation>Gleicher Abstand zur unteren linken Ecke</translation>
    </message>
    <message>
        <source>Same distance to the bottom-right corner</source>
        <translation>Gleicher Abstand zur unteren rechten Ecke</translation>
    </message>
    <message>
        <source>Same distance to the centre</source>
        <translation>Gleicher Abstand zur Mitte</translation>
    </message>
    <message>
        <source>Scaled to the photo</source>
        <translation>Auf das Foto skaliert</translation>
    </message>
    <message>
        <source>Find the object within N pixels</source>
        <translation>Objekt im Umkreis von N Pixeln suchen</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Fill photos where the object is not found</source>
        <translation>Fotos füllen, auf denen das Objekt nicht gefunden wird</translation>
    </message>
    <message>
        <source>Keep replaced originals in the Trash</source>
        <translation>Ersetzte Originale im Papierkorb behalten</translation>
    </message>
    <message>
        <source>Parallel jobs</source>
        <translation>Parallele Aufträge</translation>
    </message>
    <message>
        <source>Keep the untouched JPEG data</source>
        <translation>Unveränderte JPEG-Daten beibehalten</translation>
    </message>
    <message>
        <source>Overwrite original images</source>
        <translation>Originalbilder überschreiben</translation>
    </message>
    <message>
        <source>Rename modified images and place them in the source folder</source>
        <translation>Bearbeitete Bilder umbenennen und im Quellordner ablegen</translation>
    </message>
    <message>
        <source>Place modified images in the following folder</source>
        <translation>Bearbeitete Bilder in folgendem Ordner ablegen</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Blend edges</source>
        <translation>Ränder angleichen</translation>
    </message>
    <message>
        <source>Jpeg Quality</source>
        <translation>JPEG-Qualität</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Output Settings</source>
        <translation>Ausgabeeinstellungen</translation>
    </message>
    <message>
        <source>Browse for folder</source>
        <translation>Ordner auswählen</translation>
    </message>
    <message>
        <source>If you select this option,
your original files will be unrecoverably overwritten.
Would you like to continue?</source>
        <translation>Wenn Sie diese Option wählen,
werden Ihre Originaldateien unwiderruflich überschrieben.
Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
</context>
<context>
    <name>BatchRun</name>
    <message>
        <source>The object was not found within %1 px (best match %2).</source>
        <translation>Das Objekt wurde im Umkreis von %1 px nicht gefunden (beste Übereinstimmung %2).</translation>
    </message>
    <message>
        <source>The masked region is too plain to be found.</source>
        <translation>Der maskierte Bereich ist zu gleichförmig, um ihn zu finden.</translation>
    </message>
    <message>
        <source>The mask marks no pixel on this photo.</source>
        <translation>Die Maske markiert auf diesem Foto kein Pixel.</translation>
    </message>
    <message>
        <source>%1, the mask is %2</source>
        <translation>%1, die Maske ist %2</translation>
    </message>
    <message>
        <source>%1 in the camera&apos;s frame, the mask is %2</source>
        <translation>%1 im Bild der Kamera, die Maske ist %2</translation>
    </message>
    <message>
        <source>%1: the mask would reach past its edge</source>
        <translation>%1: Die Maske würde über den Rand hinausreichen</translation>
    </message>
    <message>
        <source>%1, another aspect ratio than the mask&apos;s %2</source>
        <translation>%1, ein anderes Seitenverhältnis als das der Maske %2</translation>
    </message>
    <message>
        <source>found %1, %2 px away, where the mask would reach past the photo&apos;s edge</source>
        <translation>%1, %2 px entfernt gefunden, wo die Maske über den Rand des Fotos hinausreichen würde</translation>
    </message>
    <message>
        <source>The run log cannot be written: %1</source>
        <translation>Das Protokoll der Läufe kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>The run was cancelled before this image began.</source>
        <translation>Der Lauf wurde abgebrochen, bevor dieses Bild an der Reihe war.</translation>
    </message>
    <message>
        <source>The mask marks no pixel.</source>
        <translation>Die Maske markiert kein Pixel.</translation>
    </message>
    <message>
        <source>The mask leaves nothing to copy from.</source>
        <translation>Die Maske lässt nichts übrig, woraus kopiert werden kann.</translation>
    </message>
    <message>
        <source>Not enough memory to read this image.</source>
        <translation>Nicht genug Speicher, um dieses Bild zu lesen.</translation>
    </message>
    <message>
        <source>Not enough memory to fill this image.</source>
        <translation>Nicht genug Speicher, um dieses Bild zu füllen.</translation>
    </message>
    <message>
        <source>The fill failed: %1</source>
        <translation>Das Füllen ist fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>The file cannot be read as an image.</source>
        <translation>Die Datei kann nicht als Bild gelesen werden.</translation>
    </message>
    <message>
        <source>%1 × %2, the mask is %3 × %4</source>
        <translation>%1 × %2, die Maske ist %3 × %4</translation>
    </message>
    <message>
        <source>The run was cancelled while this image was being filled.</source>
        <translation>Der Lauf wurde abgebrochen, während dieses Bild gefüllt wurde.</translation>
    </message>
    <message>
        <source>The file could not be written.</source>
        <translation>Die Datei konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>written as %1</source>
        <translation>geschrieben als %1</translation>
    </message>
</context>
</TS>
