<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>MainWindow</name>
    <message>
        <source>Placement: %1</source>
        <translation>Размещение: %1</translation>
    </message>
    <message>
        <source>Found %1, %2 px from its place (score %3)</source>
        <translation>Найден в %1, %2 пикс. от своего места (оценка %3)</translation>
    </message>
    <message>
        <source>Not found (best score %1)</source>
        <translation>Не найден (лучшая оценка %1)</translation>
    </message>
    <message>
        <source>Not matched: %1</source>
        <translation>Не найдено: %1</translation>
    </message>
    <message>
        <source>These photos hold the result of an earlier run, their originals are in the Trash:
%1
This run would fill the results again; Revert them first to fill the originals. Inpaint anyway?</source>
        <translation>Эти фото содержат результат прежней обработки, их оригиналы лежат в корзине:
%1
Эта обработка заново заполнит результаты; чтобы заполнить оригиналы, сначала откатите их. Всё равно ретушировать?</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>Запуск</translation>
    </message>
    <message>
        <source>Inpaint selected</source>
        <translation>Ретушировать выбранные</translation>
    </message>
    <message>
        <source>Inpaint the selected photos of the list only</source>
        <translation>Ретушировать только выбранные фото списка</translation>
    </message>
    <message>
        <source>Revert</source>
        <translation>Откатить</translation>
    </message>
    <message>
        <source>Take back the results of the selected photos: each original returns</source>
        <translation>Отменить результаты выбранных фото: каждый оригинал возвращается</translation>
    </message>
    <message>
        <source>%1 as the run wrote it: Show Original and Split View compare it with the photo before the run</source>
        <translation>%1 в том виде, как его записала обработка: «Показать оригинал» и «Разделённый вид» сравнивают его с фото до обработки</translation>
    </message>
    <message>
        <source>Cannot show the result %1: %2</source>
        <translation>Не удаётся показать результат %1: %2</translation>
    </message>
    <message>
        <source>it is no longer of the photo&apos;s size</source>
        <translation>его размер больше не совпадает с размером фото</translation>
    </message>
    <message>
        <source>%1: no result of a run to take back</source>
        <translation>%1: нет результата обработки, который можно откатить</translation>
    </message>
    <message>
        <source>Taken back: %1 of %2</source>
        <translation>Откачено: %1 из %2</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Предпросмотр</translation>
    </message>
    <message>
        <source>Fill the shown photo under the mask, writing nothing (P)</source>
        <translation>Заполнить показанное фото под маской, ничего не записывая (P)</translation>
    </message>
    <message>
        <source>Live preview</source>
        <translation>Живой предпросмотр</translation>
    </message>
    <message>
        <source>Fill the shown photo again after each change of the mask</source>
        <translation>Заново заполнять показанное фото после каждого изменения маски</translation>
    </message>
    <message>
        <source>Show Original</source>
        <translation>Показать оригинал</translation>
    </message>
    <message>
        <source>Show the photo without the preview (or hold \)</source>
        <translation>Показать фото без предпросмотра (или удерживайте \)</translation>
    </message>
    <message>
        <source>Mask Opacity</source>
        <translation>Непрозрачность маски</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>Tessaly Help</source>
        <translation>Справка Tessaly</translation>
    </message>
    <message>
        <source>Show Mask</source>
        <translation>Показать маску</translation>
    </message>
    <message>
        <source>Show the mask over the photo</source>
        <translation>Показывать маску поверх фотографии</translation>
    </message>
    <message>
        <source>Split View</source>
        <translation>Разделённый вид</translation>
    </message>
    <message>
        <source>Show the photo as it is left of a divider and the preview right of it</source>
        <translation>Показать фото как есть слева от разделителя и предпросмотр справа от него</translation>
    </message>
    <message>
        <source>Computing the preview</source>
        <translation>Вычисляется предпросмотр</translation>
    </message>
    <message>
        <source>No preview of %1: %2</source>
        <translation>Нет предпросмотра для %1: %2</translation>
    </message>
    <message>
        <source>Inpainting...</source>
        <translation>Ретуширование…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Marker
Size</source>
        <translation>Размер
маркера</translation>
    </message>
    <message>
        <source>Tolerance</source>
        <translation>Допуск</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Готово</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Add images</source>
        <translation>Добавить изображения</translation>
    </message>
    <message>
        <source>Add Images</source>
        <translation>Добавить изображения</translation>
    </message>
    <message>
        <source>Add selected images</source>
        <translation>Добавить выбранные изображения</translation>
    </message>
    <message>
        <source>Add Folder Only</source>
        <translation>Добавить папку (без подпапок)</translation>
    </message>
    <message>
        <source>Add images from selected folder only</source>
        <translation>Добавить изображения только из выбранной папки</translation>
    </message>
    <message>
        <source>Add Folder With Subfolders</source>
        <translation>Добавить папку с подпапками</translation>
    </message>
    <message>
        <source>Add images from selected folder with all subfolders</source>
        <translation>Добавить изображения из выбранной папки и всех её подпапок</translation>
    </message>
    <message>
        <source>Remove File</source>
        <translation>Убрать из списка</translation>
    </message>
    <message>
        <source>Remove selected file from the list</source>
        <translation>Убрать выбранный файл из списка</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>Очистить список</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation>Выйти из программы</translation>
    </message>
    <message>
        <source>Undo Mask</source>
        <translation>Отменить изменение маски</translation>
    </message>
    <message>
        <source>Undo the last action</source>
        <translation>Отменить последнее действие</translation>
    </message>
    <message>
        <source>Redo Mask</source>
        <translation>Повторить изменение маски</translation>
    </message>
    <message>
        <source>Redo the previously undone action</source>
        <translation>Повторить отменённое действие</translation>
    </message>
    <message>
        <source>Save Mask</source>
        <translation>Сохранить маску</translation>
    </message>
    <message>
        <source>Save the mask to disk</source>
        <translation>Сохранить маску в файл</translation>
    </message>
    <message>
        <source>Load Mask</source>
        <translation>Загрузить маску</translation>
    </message>
    <message>
        <source>Load the mask from disk</source>
        <translation>Загрузить маску из файла</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Увеличить</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Уменьшить</translation>
    </message>
    <message>
        <source>Normal View</source>
        <translation>Исходный размер</translation>
    </message>
    <message>
        <source>Zoom to Fit</source>
        <translation>По размеру окна</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Show the application&apos;s About box</source>
        <translation>Показать сведения о программе</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>Show the application&apos;s Help</source>
        <translation>Показать справку по программе</translation>
    </message>
    <message>
        <source>Inpaint</source>
        <translation>Ретушировать</translation>
    </message>
    <message>
        <source>Clear Mask</source>
        <translation>Очистить маску</translation>
    </message>
    <message>
        <source>Marker</source>
        <translation>Маркер</translation>
    </message>
    <message>
        <source>Paint over unwanted object</source>
        <translation>Закрасить ненужный объект</translation>
    </message>
    <message>
        <source>Lasso</source>
        <translation>Лассо</translation>
    </message>
    <message>
        <source>Creates free-hand selection</source>
        <translation>Создаёт выделение произвольной формы</translation>
    </message>
    <message>
        <source>Polygonal Lasso</source>
        <translation>Прямолинейное лассо</translation>
    </message>
    <message>
        <source>Creates polygonal selection.</source>
        <translation>Создаёт многоугольное выделение.</translation>
    </message>
    <message>
        <source>Magic Wand</source>
        <translation>Волшебная палочка</translation>
    </message>
    <message>
        <source>Allows you to select an area of an image based on its colour.</source>
        <translation>Выделяет область изображения по цвету.</translation>
    </message>
    <message>
        <source>Eraser</source>
        <translation>Ластик</translation>
    </message>
    <message>
        <source>Erase markings</source>
        <translation>Стереть закрашенные участки</translation>
    </message>
    <message>
        <source>Sample From</source>
        <translation>Источник</translation>
    </message>
    <message>
        <source>Paint where fills copy from, or where they never copy from</source>
        <translation>Закрасьте, откуда заливка копирует или откуда никогда не копирует</translation>
    </message>
    <message>
        <source>Copy from here</source>
        <translation>Копировать отсюда</translation>
    </message>
    <message>
        <source>Never copy from here</source>
        <translation>Никогда не копировать отсюда</translation>
    </message>
    <message>
        <source>Erase sampling</source>
        <translation>Стереть источник</translation>
    </message>
    <message>
        <source>Brush
Size</source>
        <translation>Размер
кисти</translation>
    </message>
    <message>
        <source>The sampling area %1 was left out: %2</source>
        <translation>Область источника %1 пропущена: %2</translation>
    </message>
    <message>
        <source>it is %1 × %2 pixels, the image %3 × %4 pixels.</source>
        <translation>её размер %1 × %2 пикселей, изображения — %3 × %4 пикселей.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Правка</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Файлы</translation>
    </message>
    <message>
        <source>Select one or more images to add</source>
        <translation>Выберите одно или несколько изображений для добавления</translation>
    </message>
    <message>
        <source>Add Directory</source>
        <translation>Добавить папку</translation>
    </message>
    <message>
        <source>Add Directory and All Subdirectories</source>
        <translation>Добавить папку со всеми подпапками</translation>
    </message>
    <message>
        <source>Cannot read file %1.</source>
        <translation>Не удаётся прочитать файл %1.</translation>
    </message>
    <message>
        <source>Tessaly can process images with the same size and orientation.
If you have images with different sizes or orientation please process them separately.</source>
        <translation>Tessaly может обрабатывать вместе только изображения одного размера и ориентации.
Изображения разного размера или ориентации обработайте по отдельности.</translation>
    </message>
    <message>
        <source>File loaded</source>
        <translation>Файл загружен</translation>
    </message>
    <message>
        <source>The mask is laid on this photo by its placement: %1</source>
        <translation>Маска наложена на это фото согласно размещению: %1</translation>
    </message>
    <message>
        <source>%1; the object was found moved by (%2, %3), match %4</source>
        <translation>%1; объект найден со смещением (%2, %3), совпадение %4</translation>
    </message>
    <message>
        <source>%1; the object was not found within %2 px (best match %3)</source>
        <translation>%1; объект не найден в пределах %2 пикс. (лучшее совпадение %3)</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Сохранить как</translation>
    </message>
    <message>
        <source>You must first add image.</source>
        <translation>Сначала добавьте изображение.</translation>
    </message>
    <message>
        <source>Open Mask</source>
        <translation>Открыть маску</translation>
    </message>
    <message>
        <source>Mask size not equal image size.</source>
        <translation>Размер маски не совпадает с размером изображения.</translation>
    </message>
    <message>
        <source>The mask is %1 × %2 pixels, the image %3 × %4 pixels.</source>
        <translation>Размер маски %1 × %2 пикселей, изображения — %3 × %4 пикселей.</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 уже существует.
Заменить его?</translation>
    </message>
    <message>
        <source>Processing File %1 of %2</source>
        <translation>Обработка файла %1 из %2</translation>
    </message>
    <message>
        <source>About %1 left</source>
        <translation>Осталось около %1</translation>
    </message>
    <message>
        <source>Written: %1</source>
        <translation>Записано: %1</translation>
    </message>
    <message>
        <source>Passed over (other size): %1</source>
        <translation>Пропущено (другой размер): %1</translation>
    </message>
    <message>
        <source>Unreadable: %1</source>
        <translation>Не читается: %1</translation>
    </message>
    <message>
        <source>Not written: %1</source>
        <translation>Не записано: %1</translation>
    </message>
    <message>
        <source>Interrupted: %1</source>
        <translation>Прервано: %1</translation>
    </message>
    <message>
        <source>Not started: %1</source>
        <translation>Не начато: %1</translation>
    </message>
    <message>
        <source>JPEG blocks not kept: %1</source>
        <translation>Блоки JPEG не сохранены: %1</translation>
    </message>
    <message>
        <source>JPEG blocks not kept for %1: %2</source>
        <translation>Блоки JPEG файла %1 не сохранены: %2</translation>
    </message>
    <message>
        <source>The output folder %1 holds photos of the list: the results would replace them.
Please choose another folder.</source>
        <translation>Папка вывода %1 содержит фотографии из списка: результаты заменили бы их.
Выберите другую папку.</translation>
    </message>
    <message>
        <source>%1 is damaged and will be passed over: %2</source>
        <translation>Файл %1 повреждён и будет пропущен: %2</translation>
    </message>
    <message>
        <source>The mask covers %1% of the photo: most of every photo of the list would be replaced.
Inpaint anyway?</source>
        <translation>Маска покрывает %1% фотографии: большая часть каждой фотографии списка будет заменена.
Всё равно выполнить?</translation>
    </message>
    <message>
        <source>Cannot write file %1.</source>
        <translation>Не удаётся записать файл %1.</translation>
    </message>
</context>
<context>
    <name>ImageList</name>
    <message>
        <source>Add or drop photos here</source>
        <translation>Добавьте фотографии или перетащите их сюда</translation>
    </message>
    <message>
        <source>cannot be read</source>
        <translation>не удаётся прочитать</translation>
    </message>
    <message>
        <source>%1 × %2 pixels</source>
        <translation>%1 × %2 пикселей</translation>
    </message>
    <message>
        <source>Cannot be read: %1</source>
        <translation>Не удаётся прочитать: %1</translation>
    </message>
    <message>
        <source>Another size than the mask (%1 × %2): a run passes it over</source>
        <translation>Размер отличается от маски (%1 × %2): обработка его пропустит</translation>
    </message>
</context>
<context>
    <name>SettingsDlg</name>
    <message>
        <source>Other photos</source>
        <translation>Другие фото</translation>
    </message>
    <message>
        <source>Placement</source>
        <translation>Размещение</translation>
    </message>
    <message>
        <source>Same size only</source>
        <translation>Только того же размера</translation>
    </message>
    <message>
        <source>Turned with the camera</source>
        <translation>Повёрнутая вместе с камерой</translation>
    </message>
    <message>
        <source>Same distance to the top-left corner</source>
        <translation>То же расстояние до левого верхнего угла</translation>
    </message>
    <message>
        <source>Same distance to the top-right corner</source>
        <translation>То же расстояние до правого верхнего угла</translation>
    </message>
    <message>
        <source>Same distance to the bottom-left corner</source>
        <translation>То же расстояние до левого нижнего угла</translation>
    </message>
    <message>
        <source>Same distance to the bottom-right corner</source>
        <translation>То же расстояние до правого нижнего угла</translation>
    </message>
    <message>
        <source>Same distance to the centre</source>
        <translation>То же расстояние до центра</translation>
    </message>
    <message>
        <source>Scaled to the photo</source>
        <translation>Масштабированная по фото</translation>
    </message>
    <message>
        <source>Find the object within N pixels</source>
        <translation>Искать объект в пределах N пикселей</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Выкл.</translation>
    </message>
    <message>
        <source>Fill photos where the object is not found</source>
        <translation>Заполнять фото, на которых объект не найден</translation>
    </message>
    <message>
        <source>Keep replaced originals in the Trash</source>
        <translation>Сохранять заменённые оригиналы в корзине</translation>
    </message>
    <message>
        <source>Parallel jobs</source>
        <translation>Параллельных заданий</translation>
    </message>
    <message>
        <source>Keep the untouched JPEG data</source>
        <translation>Сохранять нетронутые данные JPEG</translation>
    </message>
    <message>
        <source>Overwrite original images</source>
        <translation>Перезаписывать исходные изображения</translation>
    </message>
    <message>
        <source>Rename modified images and place them in the source folder</source>
        <translation>Переименовывать изменённые изображения и сохранять их в исходной папке</translation>
    </message>
    <message>
        <source>Place modified images in the following folder</source>
        <translation>Сохранять изменённые изображения в следующую папку</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Обзор</translation>
    </message>
    <message>
        <source>Blend edges</source>
        <translation>Сглаживать края</translation>
    </message>
    <message>
        <source>Jpeg Quality</source>
        <translation>Качество JPEG</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Output Settings</source>
        <translation>Параметры сохранения</translation>
    </message>
    <message>
        <source>Browse for folder</source>
        <translation>Выбор папки</translation>
    </message>
    <message>
        <source>If you select this option,
your original files will be unrecoverably overwritten.
Would you like to continue?</source>
        <translation>Если вы выберете этот вариант,
исходные файлы будут безвозвратно перезаписаны.
Продолжить?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
</context>
<context>
    <name>BatchRun</name>
    <message>
        <source>The object was not found within %1 px (best match %2).</source>
        <translation>Объект не найден в пределах %1 пикс. (лучшее совпадение %2).</translation>
    </message>
    <message>
        <source>The masked region is too plain to be found.</source>
        <translation>Область под маской слишком однородна, чтобы её найти.</translation>
    </message>
    <message>
        <source>The mask marks no pixel on this photo.</source>
        <translation>На этом фото маска не отмечает ни одного пикселя.</translation>
    </message>
    <message>
        <source>%1, the mask is %2</source>
        <translation>%1, маска %2</translation>
    </message>
    <message>
        <source>%1 in the camera&apos;s frame, the mask is %2</source>
        <translation>%1 в кадре камеры, маска %2</translation>
    </message>
    <message>
        <source>%1: the mask would reach past its edge</source>
        <translation>%1: маска выйдет за край</translation>
    </message>
    <message>
        <source>%1, another aspect ratio than the mask&apos;s %2</source>
        <translation>%1, соотношение сторон отличается от маски %2</translation>
    </message>
    <message>
        <source>found %1, %2 px away, where the mask would reach past the photo&apos;s edge</source>
        <translation>найден в %1, %2 пикс., где маска выйдет за край фото</translation>
    </message>
    <message>
        <source>The run log cannot be written: %1</source>
        <translation>Не удаётся записать журнал запусков: %1</translation>
    </message>
    <message>
        <source>The run was cancelled before this image began.</source>
        <translation>Обработка была отменена до начала этого изображения.</translation>
    </message>
    <message>
        <source>The mask marks no pixel.</source>
        <translation>Маска не отмечает ни одного пикселя.</translation>
    </message>
    <message>
        <source>The mask leaves nothing to copy from.</source>
        <translation>Маска не оставляет ничего, откуда можно копировать.</translation>
    </message>
    <message>
        <source>Not enough memory to read this image.</source>
        <translation>Недостаточно памяти, чтобы прочитать это изображение.</translation>
    </message>
    <message>
        <source>Not enough memory to fill this image.</source>
        <translation>Недостаточно памяти, чтобы заполнить это изображение.</translation>
    </message>
    <message>
        <source>The fill failed: %1</source>
        <translation>Заполнение не удалось: %1</translation>
    </message>
    <message>
        <source>The file cannot be read as an image.</source>
        <translation>Файл не удаётся прочитать как изображение.</translation>
    </message>
    <message>
        <source>%1 × %2, the mask is %3 × %4</source>
        <translation>%1 × %2, маска — %3 × %4</translation>
    </message>
    <message>
        <source>The run was cancelled while this image was being filled.</source>
        <translation>Обработка была отменена во время заполнения этого изображения.</translation>
    </message>
    <message>
        <source>The file could not be written.</source>
        <translation>Не удалось записать файл.</translation>
    </message>
    <message>
        <source>written as %1</source>
        <translation>записано как %1</translation>
    </message>
</context>
</TS>
