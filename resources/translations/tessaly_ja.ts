<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>MainWindow</name>
    <message>
        <source>Placement: %1</source>
        <translation>配置: %1</translation>
    </message>
    <message>
        <source>Found %1, %2 px from its place (score %3)</source>
        <translation>元の位置から %1, %2 px で発見（スコア %3）</translation>
    </message>
    <message>
        <source>Not found (best score %1)</source>
        <translation>見つからず（最高スコア %1）</translation>
    </message>
    <message>
        <source>Not matched: %1</source>
        <translation>見つからず: %1</translation>
    </message>
    <message>
        <source>These photos hold the result of an earlier run, their originals are in the Trash:
%1
This run would fill the results again; Revert them first to fill the originals. Inpaint anyway?</source>
        <translation>これらの写真には以前の実行の結果が入っており、元の写真はごみ箱にあります:
%1
この実行では結果をもう一度修復することになります。元の写真を修復するには、先に結果を取り消してください。それでも修復しますか?</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>実行</translation>
    </message>
    <message>
        <source>Inpaint selected</source>
        <translation>選択した写真を修復</translation>
    </message>
    <message>
        <source>Inpaint the selected photos of the list only</source>
        <translation>リストで選択した写真だけを修復します</translation>
    </message>
    <message>
        <source>Revert</source>
        <translation>結果を取り消す</translation>
    </message>
    <message>
        <source>Take back the results of the selected photos: each original returns</source>
        <translation>選択した写真の結果を取り消します：それぞれの元の写真が戻ります</translation>
    </message>
    <message>
        <source>%1 as the run wrote it: Show Original and Split View compare it with the photo before the run</source>
        <translation>%1（実行で書き込まれたもの）：「元の写真を表示」と「分割表示」で実行前の写真と比較できます</translation>
    </message>
    <message>
        <source>Cannot show the result %1: %2</source>
        <translation>結果 %1 を表示できません：%2</translation>
    </message>
    <message>
        <source>it is no longer of the photo&apos;s size</source>
        <translation>写真と同じサイズではなくなっています</translation>
    </message>
    <message>
        <source>%1: no result of a run to take back</source>
        <translation>%1：取り消せる実行結果がありません</translation>
    </message>
    <message>
        <source>Taken back: %1 of %2</source>
        <translation>取り消し済み: %2 件中 %1 件</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>プレビュー</translation>
    </message>
    <message>
        <source>Fill the shown photo under the mask, writing nothing (P)</source>
        <translation>表示中の写真をマスクの下で塗りつぶします。何も書き込みません (P)</translation>
    </message>
    <message>
        <source>Live preview</source>
        <translation>ライブプレビュー</translation>
    </message>
    <message>
        <source>Fill the shown photo again after each change of the mask</source>
        <translation>マスクを変更するたびに表示中の写真を塗りつぶし直します</translation>
    </message>
    <message>
        <source>Show Original</source>
        <translation>元の写真を表示</translation>
    </message>
    <message>
        <source>Show the photo without the preview (or hold \)</source>
        <translation>プレビューなしで写真を表示します（または \ を押し続けます）</translation>
    </message>
    <message>
        <source>Mask Opacity</source>
        <translation>マスクの不透明度</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>Tessaly Help</source>
        <translation>Tessaly ヘルプ</translation>
    </message>
    <message>
        <source>Show Mask</source>
        <translation>マスクを表示</translation>
    </message>
    <message>
        <source>Show the mask over the photo</source>
        <translation>写真の上にマスクを表示します</translation>
    </message>
    <message>
        <source>Split View</source>
        <translation>分割表示</translation>
    </message>
    <message>
        <source>Show the photo as it is left of a divider and the preview right of it</source>
        <translation>区切り線の左に元の写真を、右にプレビューを表示します</translation>
    </message>
    <message>
        <source>Computing the preview</source>
        <translation>プレビューを計算しています</translation>
    </message>
    <message>
        <source>No preview of %1: %2</source>
        <translation>%1 のプレビューはありません: %2</translation>
    </message>
    <message>
        <source>Inpainting...</source>
        <translation>修復しています…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Marker
Size</source>
        <translation>マーカー
サイズ</translation>
    </message>
    <message>
        <source>Tolerance</source>
        <translation>許容値</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>準備完了</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Add images</source>
        <translation>画像を追加します</translation>
    </message>
    <message>
        <source>Add Images</source>
        <translation>画像を追加</translation>
    </message>
    <message>
        <source>Add selected images</source>
        <translation>選択した画像を追加します</translation>
    </message>
    <message>
        <source>Add Folder Only</source>
        <translation>フォルダーを追加 (サブフォルダーを除く)</translation>
    </message>
    <message>
        <source>Add images from selected folder only</source>
        <translation>選択したフォルダーの画像だけを追加します</translation>
    </message>
    <message>
        <source>Add Folder With Subfolders</source>
        <translation>フォルダーを追加 (サブフォルダーを含む)</translation>
    </message>
    <message>
        <source>Add images from selected folder with all subfolders</source>
        <translation>選択したフォルダーとそのすべてのサブフォルダーの画像を追加します</translation>
    </message>
    <message>
        <source>Remove File</source>
        <translation>リストから削除</translation>
    </message>
    <message>
        <source>Remove selected file from the list</source>
        <translation>選択したファイルをリストから削除します</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>リストをクリア</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation>アプリケーションを終了します</translation>
    </message>
    <message>
        <source>Undo Mask</source>
        <translation>マスクを元に戻す</translation>
    </message>
    <message>
        <source>Undo the last action</source>
        <translation>直前の操作を元に戻します</translation>
    </message>
    <message>
        <source>Redo Mask</source>
        <translation>マスクをやり直す</translation>
    </message>
    <message>
        <source>Redo the previously undone action</source>
        <translation>元に戻した操作をやり直します</translation>
    </message>
    <message>
        <source>Save Mask</source>
        <translation>マスクを保存</translation>
    </message>
    <message>
        <source>Save the mask to disk</source>
        <translation>マスクをファイルに保存します</translation>
    </message>
    <message>
        <source>Load Mask</source>
        <translation>マスクを読み込み</translation>
    </message>
    <message>
        <source>Load the mask from disk</source>
        <translation>マスクをファイルから読み込みます</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>拡大</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>縮小</translation>
    </message>
    <message>
        <source>Normal View</source>
        <translation>等倍表示</translation>
    </message>
    <message>
        <source>Zoom to Fit</source>
        <translation>ウィンドウに合わせる</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Tessaly について</translation>
    </message>
    <message>
        <source>Show the application&apos;s About box</source>
        <translation>アプリケーションのバージョン情報を表示します</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>ヘルプ</translation>
    </message>
    <message>
        <source>Show the application&apos;s Help</source>
        <translation>アプリケーションのヘルプを表示します</translation>
    </message>
    <message>
        <source>Inpaint</source>
        <translation>修復</translation>
    </message>
    <message>
        <source>Clear Mask</source>
        <translation>マスクをクリア</translation>
    </message>
    <message>
        <source>Marker</source>
        <translation>マーカーツール</translation>
    </message>
    <message>
        <source>Paint over unwanted object</source>
        <translation>不要なオブジェクトを塗りつぶします</translation>
    </message>
    <message>
        <source>Lasso</source>
        <translation>なげなわツール</translation>
    </message>
    <message>
        <source>Creates free-hand selection</source>
        <translation>フリーハンドで選択範囲を作成します</translation>
    </message>
    <message>
        <source>Polygonal Lasso</source>
        <translation>多角形選択ツール</translation>
    </message>
    <message>
        <source>Creates polygonal selection.</source>
        <translation>多角形の選択範囲を作成します。</translation>
    </message>
    <message>
        <source>Magic Wand</source>
        <translation>自動選択ツール</translation>
    </message>
    <message>
        <source>Allows you to select an area of an image based on its colour.</source>
        <translation>色に基づいて画像の領域を選択します。</translation>
    </message>
    <message>
        <source>Eraser</source>
        <translation>消しゴムツール</translation>
    </message>
    <message>
        <source>Erase markings</source>
        <translation>塗った部分を消去します</translation>
    </message>
    <message>
        <source>Sample From</source>
        <translation>サンプル元</translation>
    </message>
    <message>
        <source>Paint where fills copy from, or where they never copy from</source>
        <translation>塗りつぶしのコピー元、またはコピーしない場所を塗ります</translation>
    </message>
    <message>
        <source>Copy from here</source>
        <translation>ここからコピー</translation>
    </message>
    <message>
        <source>Never copy from here</source>
        <translation>ここからはコピーしない</translation>
    </message>
    <message>
        <source>Erase sampling</source>
        <translation>サンプル範囲を消去</translation>
    </message>
    <message>
        <source>Brush
Size</source>
        <translation>ブラシ
サイズ</translation>
    </message>
    <message>
        <source>The sampling area %1 was left out: %2</source>
        <translation>サンプル範囲 %1 は使用されませんでした: %2</translation>
    </message>
    <message>
        <source>it is %1 × %2 pixels, the image %3 × %4 pixels.</source>
        <translation>サイズは %1 × %2 ピクセル、画像は %3 × %4 ピクセルです。</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>View</source>
        <translation>表示</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>ファイル一覧</translation>
    </message>
    <message>
        <source>Select one or more images to add</source>
        <translation>追加する画像を選択してください (複数選択可)</translation>
    </message>
    <message>
        <source>Add Directory</source>
        <translation>フォルダーを追加</translation>
    </message>
    <message>
        <source>Add Directory and All Subdirectories</source>
        <translation>フォルダーとすべてのサブフォルダーを追加</translation>
    </message>
    <message>
        <source>Cannot read file %1.</source>
        <translation>ファイル %1 を読み込めません。</translation>
    </message>
    <message>
        <source>Tessaly can process images with the same size and orientation.
If you have images with different sizes or orientation please process them separately.</source>
        <translation>Tessaly で一度に処理できるのは、サイズと向きが同じ画像だけです。
サイズや向きの異なる画像は、別々に処理してください。</translation>
    </message>
    <message>
        <source>File loaded</source>
        <translation>ファイルを読み込みました</translation>
    </message>
    <message>
        <source>The mask is laid on this photo by its placement: %1</source>
        <translation>マスクは配置によってこの写真に置かれています: %1</translation>
    </message>
    <message>
        <source>%1; the object was found moved by (%2, %3), match %4</source>
        <translation>%1; 対象は (%2, %3) 移動した位置で見つかりました、一致度 %4</translation>
    </message>
    <message>
        <source>%1; the object was not found within %2 px (best match %3)</source>
        <translation>%1; 対象は %2 px 以内に見つかりませんでした (最良の一致度 %3)</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>名前を付けて保存</translation>
    </message>
    <message>
        <source>You must first add image.</source>
        <translation>先に画像を追加してください。</translation>
    </message>
    <message>
        <source>Open Mask</source>
        <translation>マスクを開く</translation>
    </message>
    <message>
        <source>Mask size not equal image size.</source>
        <translation>マスクのサイズが画像のサイズと一致しません。</translation>
    </message>
    <message>
        <source>The mask is %1 × %2 pixels, the image %3 × %4 pixels.</source>
        <translation>マスクは %1 × %2 ピクセル、画像は %3 × %4 ピクセルです。</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 は既に存在します。
置き換えますか？</translation>
    </message>
    <message>
        <source>Processing File %1 of %2</source>
        <translation>ファイルを処理しています (%1 / %2)</translation>
    </message>
    <message>
        <source>About %1 left</source>
        <translation>残り約 %1</translation>
    </message>
    <message>
        <source>Written: %1</source>
        <translation>書き込み済み: %1</translation>
    </message>
    <message>
        <source>Passed over (other size): %1</source>
        <translation>スキップ (サイズ違い): %1</translation>
    </message>
    <message>
        <source>Unreadable: %1</source>
        <translation>読み込めません: %1</translation>
    </message>
    <message>
        <source>Not written: %1</source>
        <translation>書き込めません: %1</translation>
    </message>
    <message>
        <source>Interrupted: %1</source>
        <translation>中断: %1</translation>
    </message>
    <message>
        <source>Not started: %1</source>
        <translation>未開始: %1</translation>
    </message>
    <message>
        <source>JPEG blocks not kept: %1</source>
        <translation>JPEG ブロックを保持できませんでした: %1</translation>
    </message>
    <message>
        <source>JPEG blocks not kept for %1: %2</source>
        <translation>%1 の JPEG ブロックを保持できませんでした: %2</translation>
    </message>
    <message>
        <source>The output folder %1 holds photos of the list: the results would replace them.
Please choose another folder.</source>
        <translation>出力フォルダー %1 にはリストの写真が含まれています。結果で置き換えられてしまいます。
別のフォルダーを選択してください。</translation>
    </message>
    <message>
        <source>%1 is damaged and will be passed over: %2</source>
        <translation>%1 は破損しているため、スキップされます: %2</translation>
    </message>
    <message>
        <source>The mask covers %1% of the photo: most of every photo of the list would be replaced.
Inpaint anyway?</source>
        <translation>マスクが写真の %1% を覆っています。リストの各写真の大部分が置き換えられます。
このまま修復しますか?</translation>
    </message>
    <message>
        <source>Cannot write file %1.</source>
        <translation>ファイル %1 に書き込めません。</translation>
    </message>
</context>
<context>
    <name>ImageList</name>
    <message>
        <source>Add or drop photos here</source>
        <translation>写真を追加するか、ここにドロップしてください</translation>
    </message>
    <message>
        <source>cannot be read</source>
        <translation>読み込めません</translation>
    </message>
    <message>
        <source>%1 × %2 pixels</source>
        <translation>%1 × %2 ピクセル</translation>
    </message>
    <message>
        <source>Cannot be read: %1</source>
        <translation>読み込めません: %1</translation>
    </message>
    <message>
        <source>Another size than the mask (%1 × %2): a run passes it over</source>
        <translation>マスクとサイズが違います (%1 × %2): 処理ではスキップされます</translation>
    </message>
</context>
<context>
    <name>SettingsDlg</name>
    <message>
        <source>Other photos</source>
        <translation>他の写真</translation>
    </message>
    <message>
        <source>Placement</source>
        <translation>配置</translation>
    </message>
    <message>
        <source>Same size only</source>
        <translation>同じサイズのみ</translation>
    </message>
    <message>
        <source>Turned with the camera</source>
        <translation>カメラと一緒に回転</translation>
    </message>
    <message>
        <source>Same distance to the top-left corner</source>
        <translation>左上隅から同じ距離</translation>
    </message>
    <message>
        <source>Same distance to the top-right corner</source>
        <translation>右上隅から同じ距離</translation>
    </message>
    <message>
        <source>Same distance to the bottom-left corner</source>
        <translation>左下隅から同じ距離</translation>
    </message>
    <message>
        <source>Same distance to the bottom-right corner</source>
        <translation>右下隅から同じ距離</translation>
    </message>
    <message>
        <source>Same distance to the centre</source>
        <translation>中心から同じ距離</translation>
    </message>
    <message>
        <source>Scaled to the photo</source>
        <translation>写真に合わせて拡大縮小</translation>
    </message>
    <message>
        <source>Find the object within N pixels</source>
        <translation>N ピクセル以内で対象を探す</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>オフ</translation>
    </message>
    <message>
        <source>Fill photos where the object is not found</source>
        <translation>対象が見つからない写真も塗りつぶす</translation>
    </message>
    <message>
        <source>Keep replaced originals in the Trash</source>
        <translation>置き換えた元画像をごみ箱に残す</translation>
    </message>
    <message>
        <source>Parallel jobs</source>
        <translation>並列ジョブ数</translation>
    </message>
    <message>
        <source>Keep the untouched JPEG data</source>
        <translation>変更されていない JPEG データを保持</translation>
    </message>
    <message>
        <source>Overwrite original images</source>
        <translation>元の画像を上書きする</translation>
    </message>
    <message>
        <source>Rename modified images and place them in the source folder</source>
        <translation>変更した画像の名前を変更して元のフォルダーに保存する</translation>
    </message>
    <message>
        <source>Place modified images in the following folder</source>
        <translation>変更した画像を次のフォルダーに保存する</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>参照</translation>
    </message>
    <message>
        <source>Blend edges</source>
        <translation>境界をなじませる</translation>
    </message>
    <message>
        <source>Jpeg Quality</source>
        <translation>JPEG 品質</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Output Settings</source>
        <translation>出力設定</translation>
    </message>
    <message>
        <source>Browse for folder</source>
        <translation>フォルダーの選択</translation>
    </message>
    <message>
        <source>If you select this option,
your original files will be unrecoverably overwritten.
Would you like to continue?</source>
        <translation>このオプションを選択すると、
元のファイルは上書きされ、復元できなくなります。
続行しますか？</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>No</source>
        <translation>いいえ</translation>
    </message>
</context>
<context>
    <name>BatchRun</name>
    <message>
        <source>The object was not found within %1 px (best match %2).</source>
        <translation>%1 px 以内で対象が見つかりませんでした（最良の一致 %2）。</translation>
    </message>
    <message>
        <source>The masked region is too plain to be found.</source>
        <translation>マスク範囲が単調すぎて探せません。</translation>
    </message>
    <message>
        <source>The mask marks no pixel on this photo.</source>
        <translation>この写真ではマスクが画素を示していません。</translation>
    </message>
    <message>
        <source>%1, the mask is %2</source>
        <translation>%1、マスクは %2</translation>
    </message>
    <message>
        <source>%1 in the camera&apos;s frame, the mask is %2</source>
        <translation>カメラの向きで %1、マスクは %2</translation>
    </message>
    <message>
        <source>%1: the mask would reach past its edge</source>
        <translation>%1: マスクが端からはみ出します</translation>
    </message>
    <message>
        <source>%1, another aspect ratio than the mask&apos;s %2</source>
        <translation>%1、マスク %2 と縦横比が異なります</translation>
    </message>
    <message>
        <source>found %1, %2 px away, where the mask would reach past the photo&apos;s edge</source>
        <translation>%1, %2 px 離れた位置で見つかりましたが、マスクが写真の端からはみ出します</translation>
    </message>
    <message>
        <source>The run log cannot be written: %1</source>
        <translation>実行ログを書き込めません: %1</translation>
    </message>
    <message>
        <source>The run was cancelled before this image began.</source>
        <translation>この画像の処理が始まる前に実行がキャンセルされました。</translation>
    </message>
    <message>
        <source>The mask marks no pixel.</source>
        <translation>マスクにピクセルがありません。</translation>
    </message>
    <message>
        <source>The mask leaves nothing to copy from.</source>
        <translation>マスクの外にコピー元になる部分がありません。</translation>
    </message>
    <message>
        <source>Not enough memory to read this image.</source>
        <translation>この画像を読み込むためのメモリが足りません。</translation>
    </message>
    <message>
        <source>Not enough memory to fill this image.</source>
        <translation>この画像を塗りつぶすためのメモリが足りません。</translation>
    </message>
    <message>
        <source>The fill failed: %1</source>
        <translation>塗りつぶしに失敗しました: %1</translation>
    </message>
    <message>
        <source>The file cannot be read as an image.</source>
        <translation>このファイルは画像として読み込めません。</translation>
    </message>
    <message>
        <source>%1 × %2, the mask is %3 × %4</source>
        <translation>%1 × %2、マスクは %3 × %4</translation>
    </message>
    <message>
        <source>The run was cancelled while this image was being filled.</source>
        <translation>この画像の塗りつぶし中に実行がキャンセルされました。</translation>
    </message>
    <message>
        <source>The file could not be written.</source>
        <translation>ファイルを書き込めませんでした。</translation>
    </message>
    <message>
        <source>written as %1</source>
        <translation>%1 として書き込みました</translation>
    </message>
</context>
</TS>
