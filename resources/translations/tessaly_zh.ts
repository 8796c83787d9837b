<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>MainWindow</name>
    <message>
        <source>Placement: %1</source>
        <translation>放置方式：%1</translation>
    </message>
    <message>
        <source>Found %1, %2 px from its place (score %3)</source>
        <translation>在距原位置 %1, %2 像素处找到（得分 %3）</translation>
    </message>
    <message>
        <source>Not found (best score %1)</source>
        <translation>未找到（最高得分 %1）</translation>
    </message>
    <message>
        <source>Not matched: %1</source>
        <translation>未找到：%1</translation>
    </message>
    <message>
        <source>These photos hold the result of an earlier run, their originals are in the Trash:
%1
This run would fill the results again; Revert them first to fill the originals. Inpaint anyway?</source>
        <translation>这些照片保存的是先前运行的结果，其原图在回收站中：
%1
此次运行将再次修复这些结果；如需修复原图，请先还原它们。仍要修复吗？</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>运行</translation>
    </message>
    <message>
        <source>Inpaint selected</source>
        <translation>修复所选</translation>
    </message>
    <message>
        <source>Inpaint the selected photos of the list only</source>
        <translation>仅修复列表中所选的照片</translation>
    </message>
    <message>
        <source>Revert</source>
        <translation>还原</translation>
    </message>
    <message>
        <source>Take back the results of the selected photos: each original returns</source>
        <translation>撤回所选照片的结果：每张原图都会恢复</translation>
    </message>
    <message>
        <source>%1 as the run wrote it: Show Original and Split View compare it with the photo before the run</source>
        <translation>%1（运行写入的结果）：“显示原图”和“分屏视图”可将其与运行前的照片对比</translation>
    </message>
    <message>
        <source>Cannot show the result %1: %2</source>
        <translation>无法显示结果 %1：%2</translation>
    </message>
    <message>
        <source>it is no longer of the photo&apos;s size</source>
        <translation>其尺寸已与照片不同</translation>
    </message>
    <message>
        <source>%1: no result of a run to take back</source>
        <translation>%1：没有可撤回的运行结果</translation>
    </message>
    <message>
        <source>Taken back: %1 of %2</source>
        <translation>已还原：%2 个中的 %1 个</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>预览</translation>
    </message>
    <message>
        <source>Fill the shown photo under the mask, writing nothing (P)</source>
        <translation>在蒙版下填充当前照片，不写入任何内容 (P)</translation>
    </message>
    <message>
        <source>Live preview</source>
        <translation>实时预览</translation>
    </message>
    <message>
        <source>Fill the shown photo again after each change of the mask</source>
        <translation>每次更改蒙版后重新填充当前照片</translation>
    </message>
    <message>
        <source>Show Original</source>
        <translation>显示原图</translation>
    </message>
    <message>
        <source>Show the photo without the preview (or hold \)</source>
        <translation>显示不带预览的照片（或按住 \）</translation>
    </message>
    <message>
        <source>Mask Opacity</source>
        <translation>蒙版不透明度</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>Tessaly Help</source>
        <translation>Tessaly 帮助</translation>
    </message>
    <message>
        <source>Show Mask</source>
        <translation>显示蒙版</translation>
    </message>
    <message>
        <source>Show the mask over the photo</source>
        <translation>在照片上显示蒙版</translation>
    </message>
    <message>
        <source>Split View</source>
        <translation>分屏视图</translation>
    </message>
    <message>
        <source>Show the photo as it is left of a divider and the preview right of it</source>
        <translation>在分隔线左侧显示原照片，右侧显示预览</translation>
    </message>
    <message>
        <source>Computing the preview</source>
        <translation>正在计算预览</translation>
    </message>
    <message>
        <source>No preview of %1: %2</source>
        <translation>%1 无预览：%2</translation>
    </message>
    <message>
        <source>Inpainting...</source>
        <translation>正在修复…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Marker
Size</source>
        <translation>标记笔
大小</translation>
    </message>
    <message>
        <source>Tolerance</source>
        <translation>容差</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>就绪</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Add images</source>
        <translation>添加图像</translation>
    </message>
    <message>
        <source>Add Images</source>
        <translation>添加图像</translation>
    </message>
    <message>
        <source>Add selected images</source>
        <translation>添加所选图像</translation>
    </message>
    <message>
        <source>Add Folder Only</source>
        <translation>添加文件夹（不含子文件夹）</translation>
    </message>
    <message>
        <source>Add images from selected folder only</source>
        <translation>仅添加所选文件夹中的图像</translation>
    </message>
    <message>
        <source>Add Folder With Subfolders</source>
        <translation>添加文件夹（含子文件夹）</translation>
    </message>
    <message>
        <source>Add images from selected folder with all subfolders</source>
        <translation>添加所选文件夹及其所有子文件夹中的图像</translation>
    </message>
    <message>
        <source>Remove File</source>
        <translation>移除文件</translation>
    </message>
    <message>
        <source>Remove selected file from the list</source>
        <translation>从列表中移除所选文件</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>清空列表</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation>退出应用程序</translation>
    </message>
    <message>
        <source>Undo Mask</source>
        <translation>撤销蒙版操作</translation>
    </message>
    <message>
        <source>Undo the last action</source>
        <translation>撤销上一步操作</translation>
    </message>
    <message>
        <source>Redo Mask</source>
        <translation>重做蒙版操作</translation>
    </message>
    <message>
        <source>Redo the previously undone action</source>
        <translation>重做上一步撤销的操作</translation>
    </message>
    <message>
        <source>Save Mask</source>
        <translation>保存蒙版</translation>
    </message>
    <message>
        <source>Save the mask to disk</source>
        <translation>将蒙版保存到文件</translation>
    </message>
    <message>
        <source>Load Mask</source>
        <translation>载入蒙版</translation>
    </message>
    <message>
        <source>Load the mask from disk</source>
        <translation>从文件载入蒙版</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>放大</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>缩小</translation>
    </message>
    <message>
        <source>Normal View</source>
        <translation>实际大小</translation>
    </message>
    <message>
        <source>Zoom to Fit</source>
        <translation>适合窗口</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于 Tessaly</translation>
    </message>
    <message>
        <source>Show the application&apos;s About box</source>
        <translation>显示本程序的“关于”对话框</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Show the application&apos;s Help</source>
        <translation>显示本程序的帮助</translation>
    </message>
    <message>
        <source>Inpaint</source>
        <translation>修复</translation>
    </message>
    <message>
        <source>Clear Mask</source>
        <translation>清除蒙版</translation>
    </message>
    <message>
        <source>Marker</source>
        <translation>标记笔</translation>
    </message>
    <message>
        <source>Paint over unwanted object</source>
        <translation>涂抹覆盖不需要的对象</translation>
    </message>
    <message>
        <source>Lasso</source>
        <translation>套索</translation>
    </message>
    <message>
        <source>Creates free-hand selection</source>
        <translation>创建自由形状的选区</translation>
    </message>
    <message>
        <source>Polygonal Lasso</source>
        <translation>多边形套索</translation>
    </message>
    <message>
        <source>Creates polygonal selection.</source>
        <translation>创建多边形选区。</translation>
    </message>
    <message>
        <source>Magic Wand</source>
        <translation>魔棒</translation>
    </message>
    <message>
        <source>Allows you to select an area of an image based on its colour.</source>
        <translation>根据颜色选择图像中的区域。</translation>
    </message>
    <message>
        <source>Eraser</source>
        <translation>橡皮擦</translation>
    </message>
    <message>
        <source>Erase markings</source>
        <translation>擦除涂抹的标记</translation>
    </message>
    <message>
        <source>Sample From</source>
        <translation>取样来源</translation>
    </message>
    <message>
        <source>Paint where fills copy from, or where they never copy from</source>
        <translation>涂抹填充要复制的区域，或永不复制的区域</translation>
    </message>
    <message>
        <source>Copy from here</source>
        <translation>从此处复制</translation>
    </message>
    <message>
        <source>Never copy from here</source>
        <translation>永不从此处复制</translation>
    </message>
    <message>
        <source>Erase sampling</source>
        <translation>擦除取样</translation>
    </message>
    <message>
        <source>Brush
Size</source>
        <translation>画笔
大小</translation>
    </message>
    <message>
        <source>The sampling area %1 was left out: %2</source>
        <translation>取样区域 %1 未被使用：%2</translation>
    </message>
    <message>
        <source>it is %1 × %2 pixels, the image %3 × %4 pixels.</source>
        <translation>其大小为 %1 × %2 像素，图像为 %3 × %4 像素。</translation>
    </message>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>编辑</translation>
    </message>
    <message>
        <source>View</source>
        <translation>视图</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>文件列表</translation>
    </message>
    <message>
        <source>Select one or more images to add</source>
        <translation>选择要添加的一个或多个图像</translation>
    </message>
    <message>
        <source>Add Directory</source>
        <translation>添加文件夹</translation>
    </message>
    <message>
        <source>Add Directory and All Subdirectories</source>
        <translation>添加文件夹及其所有子文件夹</translation>
    </message>
    <message>
        <source>Cannot read file %1.</source>
        <translation>无法读取文件 %1。</translation>
    </message>
    <message>
        <source>Tessaly can process images with the same size and orientation.
If you have images with different sizes or orientation please process them separately.</source>
        <translation>Tessaly 只能一起处理尺寸和方向都相同的图像。
如果图像的尺寸或方向不同，请分别处理。</translation>
    </message>
    <message>
        <source>File loaded</source>
        <translation>文件已载入</translation>
    </message>
    <message>
        <source>The mask is laid on this photo by its placement: %1</source>
        <translation>蒙版按其放置方式叠放在这张照片上：%1</translation>
    </message>
    <message>
        <source>%1; the object was found moved by (%2, %3), match %4</source>
        <translation>%1；已找到对象，偏移 (%2, %3)，匹配度 %4</translation>
    </message>
    <message>
        <source>%1; the object was not found within %2 px (best match %3)</source>
        <translation>%1；在 %2 像素范围内未找到对象（最佳匹配度 %3）</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>另存为</translation>
    </message>
    <message>
        <source>You must first add image.</source>
        <translation>请先添加图像。</translation>
    </message>
    <message>
        <source>Open Mask</source>
        <translation>打开蒙版</translation>
    </message>
    <message>
        <source>Mask size not equal image size.</source>
        <translation>蒙版尺寸与图像尺寸不一致。</translation>
    </message>
    <message>
        <source>The mask is %1 × %2 pixels, the image %3 × %4 pixels.</source>
        <translation>蒙版为 %1 × %2 像素，图像为 %3 × %4 像素。</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 已存在。
是否替换？</translation>
    </message>
    <message>
        <source>Processing File %1 of %2</source>
        <translation>正在处理第 %1 个文件，共 %2 个</translation>
    </message>
    <message>
        <source>About %1 left</source>
        <translation>剩余约 %1</translation>
    </message>
    <message>
        <source>Written: %1</source>
        <translation>已写入：%1</translation>
    </message>
    <message>
        <source>Passed over (other size): %1</source>
        <translation>已跳过（尺寸不同）：%1</translation>
    </message>
    <message>
        <source>Unreadable: %1</source>
        <translation>无法读取：%1</translation>
    </message>
    <message>
        <source>Not written: %1</source>
        <translation>未写入：%1</translation>
    </message>
    <message>
        <source>Interrupted: %1</source>
        <translation>已中断：%1</translation>
    </message>
    <message>
        <source>Not started: %1</source>
        <translation>未开始：%1</translation>
    </message>
    <message>
        <source>JPEG blocks not kept: %1</source>
        <translation>未保留 JPEG 块：%1</translation>
    </message>
    <message>
        <source>JPEG blocks not kept for %1: %2</source>
        <translation>%1 的 JPEG 块未保留：%2</translation>
    </message>
    <message>
        <source>The output folder %1 holds photos of the list: the results would replace them.
Please choose another folder.</source>
        <translation>输出文件夹 %1 包含列表中的照片：结果会替换它们。
请选择其他文件夹。</translation>
    </message>
    <message>
        <source>%1 is damaged and will be passed over: %2</source>
        <translation>%1 已损坏，将被跳过：%2</translation>
    </message>
    <message>
        <source>The mask covers %1% of the photo: most of every photo of the list would be replaced.
Inpaint anyway?</source>
        <translation>蒙版覆盖了照片的 %1%：列表中每张照片的大部分都会被替换。
仍要修复吗？</translation>
    </message>
    <message>
        <source>Cannot write file %1.</source>
        <translation>无法写入文件 %1。</translation>
    </message>
</context>
<context>
    <name>ImageList</name>
    <message>
        <source>Add or drop photos here</source>
        <translation>添加照片或将其拖放到此处</translation>
    </message>
    <message>
        <source>cannot be read</source>
        <translation>无法读取</translation>
    </message>
    <message>
        <source>%1 × %2 pixels</source>
        <translation>%1 × %2 像素</translation>
    </message>
    <message>
        <source>Cannot be read: %1</source>
        <translation>无法读取：%1</translation>
    </message>
    <message>
        <source>Another size than the mask (%1 × %2): a run passes it over</source>
        <translation>尺寸与蒙版不同（%1 × %2）：处理时将跳过</translation>
    </message>
</context>
<context>
    <name>SettingsDlg</name>
    <message>
        <source>Other photos</source>
        <translation>其他照片</translation>
    </message>
    <message>
        <source>Placement</source>
        <translation>放置方式</translation>
    </message>
    <message>
        <source>Same size only</source>
        <translation>仅限相同尺寸</translation>
    </message>
    <message>
        <source>Turned with the camera</source>
        <translation>随相机旋转</translation>
    </message>
    <message>
        <source>Same distance to the top-left corner</source>
        <translation>与左上角距离相同</translation>
    </message>
    <message>
        <source>Same distance to the top-right corner</source>
        <translation>与右上角距离相同</translation>
    </message>
    <message>
        <source>Same distance to the bottom-left corner</source>
        <translation>与左下角距离相同</translation>
    </message>
    <message>
        <source>Same distance to the bottom-right corner</source>
        <translation>与右下角距离相同</translation>
    </message>
    <message>
        <source>Same distance to the centre</source>
        <translation>与中心距离相同</translation>
    </message>
    <message>
        <source>Scaled to the photo</source>
        <translation>按照片缩放</translation>
    </message>
    <message>
        <source>Find the object within N pixels</source>
        <translation>在 N 像素范围内查找对象</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Fill photos where the object is not found</source>
        <translation>也填充未找到对象的照片</translation>
    </message>
    <message>
        <source>Keep replaced originals in the Trash</source>
        <translation>将被替换的原图保留在回收站中</translation>
    </message>
    <message>
        <source>Parallel jobs</source>
        <translation>并行任务数</translation>
    </message>
    <message>
        <source>Keep the untouched JPEG data</source>
        <translation>保留未改动的 JPEG 数据</translation>
    </message>
    <message>
        <source>Overwrite original images</source>
        <translation>覆盖原始图像</translation>
    </message>
    <message>
        <source>Rename modified images and place them in the source folder</source>
        <translation>重命名修改后的图像并保存到源文件夹</translation>
    </message>
    <message>
        <source>Place modified images in the following folder</source>
        <translation>将修改后的图像保存到以下文件夹</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>浏览</translation>
    </message>
    <message>
        <source>Blend edges</source>
        <translation>融合边缘</translation>
    </message>
    <message>
        <source>Jpeg Quality</source>
        <translation>JPEG 质量</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Output Settings</source>
        <translation>输出设置</translation>
    </message>
    <message>
        <source>Browse for folder</source>
        <translation>选择文件夹</translation>
    </message>
    <message>
        <source>If you select this option,
your original files will be unrecoverably overwritten.
Would you like to continue?</source>
        <translation>如果选择此选项，
原始文件将被覆盖且无法恢复。
是否继续？</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
</context>
<context>
    <name>BatchRun</name>
    <message>
        <source>The object was not found within %1 px (best match %2).</source>
        <translation>在 %1 像素范围内未找到对象（最佳匹配 %2）。</translation>
    </message>
    <message>
        <source>The masked region is too plain to be found.</source>
        <translation>遮罩区域过于单一，无法查找。</translation>
    </message>
    <message>
        <source>The mask marks no pixel on this photo.</source>
        <translation>遮罩在此照片上未标记任何像素。</translation>
    </message>
    <message>
        <source>%1, the mask is %2</source>
        <translation>%1，遮罩为 %2</translation>
    </message>
    <message>
        <source>%1 in the camera&apos;s frame, the mask is %2</source>
        <translation>相机画幅中为 %1，遮罩为 %2</translation>
    </message>
    <message>
        <source>%1: the mask would reach past its edge</source>
        <translation>%1：遮罩会超出边缘</translation>
    </message>
    <message>
        <source>%1, another aspect ratio than the mask&apos;s %2</source>
        <translation>%1，宽高比与遮罩 %2 不同</translation>
    </message>
    <message>
        <source>found %1, %2 px away, where the mask would reach past the photo&apos;s edge</source>
        <translation>在 %1, %2 像素处找到，但遮罩会超出照片边缘</translation>
    </message>
    <message>
        <source>The run log cannot be written: %1</source>
        <translation>无法写入运行日志：%1</translation>
    </message>
    <message>
        <source>The run was cancelled before this image began.</source>
        <translation>在处理此图像之前，运行已被取消。</translation>
    </message>
    <message>
        <source>The mask marks no pixel.</source>
        <translation>蒙版未标记任何像素。</translation>
    </message>
    <message>
        <source>The mask leaves nothing to copy from.</source>
        <translation>蒙版没有留下可供复制的区域。</translation>
    </message>
    <message>
        <source>Not enough memory to read this image.</source>
        <translation>内存不足，无法读取此图像。</translation>
    </message>
    <message>
        <source>Not enough memory to fill this image.</source>
        <translation>内存不足，无法填充此图像。</translation>
    </message>
    <message>
        <source>The fill failed: %1</source>
        <translation>填充失败：%1</translation>
    </message>
    <message>
        <source>The file cannot be read as an image.</source>
        <translation>无法将此文件作为图像读取。</translation>
    </message>
    <message>
        <source>%1 × %2, the mask is %3 × %4</source>
        <translation>%1 × %2，蒙版为 %3 × %4</translation>
    </message>
    <message>
        <source>The run was cancelled while this image was being filled.</source>
        <translation>在填充此图像时运行已被取消。</translation>
    </message>
    <message>
        <source>The file could not be written.</source>
        <translation>无法写入文件。</translation>
    </message>
    <message>
        <source>written as %1</source>
        <translation>已写为 %1</translation>
    </message>
</context>
</TS>
