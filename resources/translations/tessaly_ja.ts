<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>MainWindow</name>
    <message>
        <source>Inpainting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Marker
Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tolerance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add selected images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Folder Only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add images from selected folder only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Folder With Subfolders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add images from selected folder with all subfolders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove selected file from the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo Mask</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo the last action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Redo Mask</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Redo the previously undone action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Mask</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the mask to disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load Mask</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load the mask from disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normal View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom to Fit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the application&apos;s About box</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the application&apos;s Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inpaint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear Mask</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Marker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paint over unwanted object</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lasso</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Creates free-hand selection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Polygonal Lasso</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Creates polygonal selection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Magic Wand</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allows you to select an area of an image based on its colour.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eraser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Erase markings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select one or more images to add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Directory and All Subdirectories</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read file %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tessaly can process images with the same size and orientation.
If you have images with different sizes or orientation please process them separately.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File loaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save As</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You must first add image.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Mask</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mask size not equal image size.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Processing File %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write file %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsDlg</name>
    <message>
        <source>Overwrite original images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename modified images and place them in the source folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Place modified images in the following folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jpeg Quality</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse for folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If you select this option,
your original files will be unrecoverably overwrited.
Would you like to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
