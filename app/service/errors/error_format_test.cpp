/*
 * Pins the exact text a user reads for a failure, from plain messages and tagged engine errors to
 * SQLite texts and system I/O causes. Results are largely compared whole against tables, so one
 * changed character in a user text fails a row. The same failure goes in as a typed exception, as
 * an exception_ptr and as bare text, because a wrapper may have kept just the words and the forms
 * must still agree. The file tables lean on the parsing order in withChineseIoCause and on the
 * rows of kCauses, so a change there has to be checked against the rows here. The tests share two
 * constants and no mutable state, so they do not depend on their order.
 */
#include "service/errors/ai_engine_error.h"
#include "service/errors/error_format.h"

#include "utils/data_errors.h"
#include "data/database_exceptions.h"
#include "service/native/engine_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <stdexcept>

namespace zv {
namespace {

const QString kModelLoad = QString::fromUtf8(kAiModelLoadFailedText);
const QString kResources = QString::fromUtf8(kResourcesIncompleteText);

// Rows that fit two rules fix which one wins: "OCR 模型不存在" holds the engine word OCR, yet must give
// the resources text, while "OCR init error" gives the model-load text. A missing model therefore
// has to be recognised before the engine words are.
TEST(ErrorFormat, SanitizeTable) {
  // 32 characters of message plus 300 of filler make 332. The expected result keeps the first 217
  // and adds one ellipsis, 218 in all, within the 220 the header names. The short "Build 17763"
  // row shows that a version text under the limit comes back whole.
  const QString longWin = QStringLiteral("当前 Windows 版本过低（Build 17000），请升级") + QString(300, QLatin1Char('x'));
  struct Case {
    QString in;
    QString out;
  };
  const Case cases[] = {
      {QStringLiteral("照片已被删除"), QStringLiteral("照片已被删除")},
      {QStringLiteral("ONNX session failed"), kModelLoad},
      {QStringLiteral("load face.onnx failed"), kModelLoad},
      {QStringLiteral("onnxruntime::OnnxRuntimeException"), kModelLoad},
      {QStringLiteral("DirectML device removed"), kModelLoad},
      {QStringLiteral("CUDA execution provider missing"), kModelLoad},
      {QStringLiteral("Ort::Exception thrown"), kModelLoad},
      {QStringLiteral("ORT_FAIL: bad graph"), kModelLoad},
      {QStringLiteral("OCR init error"), kModelLoad},
      // Whole words only: these merely contain the letters.
      {QStringLiteral("could not send report"), QStringLiteral("could not send report")},
      {QStringLiteral("format not supported"), QStringLiteral("format not supported")},
      {QStringLiteral("sorted list"), QStringLiteral("sorted list")},
      // A path under the user's home is no engine failure by itself.
      {QStringLiteral("无法读取 /home/ann/a.jpg"), QStringLiteral("无法读取 /home/ann/a.jpg")},
      {QStringLiteral("模型文件不存在: x"), kResources},
      {QStringLiteral("OCR 模型不存在"), kResources},
      {QStringLiteral("未知 AI 组件 foo"), kModelLoad},
      {longWin, longWin.left(217) + QStringLiteral("…")},
      {QStringLiteral("请升级到 Build 17763"), QStringLiteral("请升级到 Build 17763")},
  };
  // EXPECT_EQ does not stop the test, so the remaining rows still run after a mismatch, and the
  // trace names the input that failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(sanitizeTechnicalMessage(c.in), c.out);
  }
}

TEST(ErrorFormat, FormatUserErrorByKind) {
  EXPECT_EQ(formatUserError(StateError(QStringLiteral("initAppStorage 未先执行"))),
            QStringLiteral("initAppStorage 未先执行"));
  // The library's file name stays in the user text here: an EngineStateError carries a message
  // meant to be read, unlike the EngineException with "ONNX Runtime error" below, which becomes
  // the model-load text.
  EXPECT_EQ(formatUserError(EngineStateError(QStringLiteral("缺少 libonnxruntime.so.1"))),
            QStringLiteral("缺少 libonnxruntime.so.1"));
  // The expected text is built from the exception's own summary(), so its wording may change
  // freely; what is fixed is the advice added after it and the single space between them.
  const DatabaseReadonlyException ro(QStringLiteral("/data/zorvik_ai/db/zorvik_ai.db"));
  EXPECT_EQ(formatUserError(ro), ro.summary() + QStringLiteral(" 可尝试修复权限后重试，或在充分了解风险后清空本地数据。"));
  const DatabaseIncompatibleException inc(60, QStringLiteral("1.0.0"), 50);
  EXPECT_EQ(formatUserError(inc), inc.summary() + QStringLiteral(" 请升级应用，或在充分了解风险后清空本地数据。"));
  // The bracketed tag goes together with its cause and model fields, and so do both spaces after
  // it; a leftover space would fail the comparison.
  EXPECT_EQ(formatUserError(EngineException(QStringLiteral("[AI_ENGINE_INFERENCE_FAILED:cause=oom:model=sr]  显存不足"))),
            QStringLiteral("显存不足"));
  // A blank message falls back according to the error's type: an EngineException gives the
  // model-load text, while the empty runtime_error below gives the generic one.
  EXPECT_EQ(formatUserError(EngineException(QStringLiteral("   "))), kModelLoad);
  EXPECT_EQ(formatUserError(EngineException(QStringLiteral("ONNX Runtime error"))), kModelLoad);
  EXPECT_EQ(formatUserError(EngineException(QStringLiteral("图片尺寸过小"))), QStringLiteral("图片尺寸过小"));
  // The read-only case is recognised by SQLite's words, not by a database exception type, so a
  // plain runtime_error still gets the full advice.
  EXPECT_EQ(formatUserError(std::runtime_error("attempt to write a readonly database (code 8)")),
            QString::fromUtf8(kReadonlyDatabaseText));
  // A bare class name, a name with empty brackets and an empty string hold nothing a user could
  // read, so each ends as the generic text.
  EXPECT_EQ(formatUserError(std::runtime_error("Exception")), QString::fromUtf8(kGenericErrorText));
  EXPECT_EQ(formatUserError(std::runtime_error("Foo()")), QString::fromUtf8(kGenericErrorText));
  EXPECT_EQ(formatUserError(std::runtime_error("")), QString::fromUtf8(kGenericErrorText));
  // A null exception_ptr has to be caught before any rethrow, since std::rethrow_exception on null
  // is undefined behaviour.
  EXPECT_EQ(formatUserError(std::exception_ptr()), QString::fromUtf8(kGenericErrorText));
  EXPECT_EQ(formatUserError(std::make_exception_ptr(std::runtime_error("磁盘已满"))), QStringLiteral("磁盘已满"));
}

// The search is case-sensitive: the lower-case "exception" inside a detail section is not what
// trips it, the "detail=" before it is. Ordinary English passes too, so this check backs up the
// exact comparison and does not replace it.
bool plainUserText(const QString& text) {
  return !text.isEmpty() && !text.contains(QLatin1String("Exception")) && !text.contains(QLatin1String("detail=")) &&
         !text.contains(QLatin1String("AI_ENGINE_"));
}

// Every form an engine or data failure reaches a screen in: the user text
// names what failed in Chinese and never the error's technical form.
TEST(ErrorFormat, NoUserTextShowsAnExceptionATagOrADetail) {
  // Holds a tag with fields, the message, a detail section and a cause chain that runs over line
  // breaks. What must survive is the part between "]" and "|", so the cut has to reach past the
  // first newline.
  const QString tagged = QStringLiteral(
      "[AI_ENGINE_MODEL_LOAD_FAILED:cause=gpu_ep:model=ocr] 显卡加速加载失败，请更新显卡驱动后重启应用|detail=Ort "
      "exception: bad\n\nCaused by:\n  x");
  struct Case {
    // Held as exception_ptr so that one table can mix error types and each row keeps its own type
    // when it is rethrown.
    std::exception_ptr error;
    QString shown;
  };
  const Case cases[] = {
      {std::make_exception_ptr(EngineException(tagged)), QStringLiteral("显卡加速加载失败，请更新显卡驱动后重启应用")},
      // The same text after a wrapper took the error's text form.
      {std::make_exception_ptr(std::runtime_error(EngineException(tagged).what())),
       QStringLiteral("显卡加速加载失败，请更新显卡驱动后重启应用")},
      {std::make_exception_ptr(DataError(QStringLiteral("EngineException(无场景拆分结果)"))), QStringLiteral("无场景拆分结果")},
      {std::make_exception_ptr(EngineException(QStringLiteral(
           "[AI_ENGINE_INFERENCE_FAILED:cause=image_input:model=face_detection] "
           "图片无法正常处理，请检查是否损坏、尺寸是否异常，或换一张图片重试|detail=decode failed"))),
       QStringLiteral("图片无法正常处理，请检查是否损坏、尺寸是否异常，或换一张图片重试")},
      {std::make_exception_ptr(EngineException(QStringLiteral("[AI_ENGINE_INFERENCE_FAILED]  坏了"))),
       QStringLiteral("坏了")},
      {std::make_exception_ptr(EngineException(QStringLiteral("照片无法读取\n\nCaused by:\n  jpeg: premature end"))),
       QStringLiteral("照片无法读取")},
      {std::make_exception_ptr(EnginePanic(QStringLiteral("index out of bounds"))), QString::fromUtf8(kAiEnginePanicText)},
      {std::make_exception_ptr(EngineProtocolError(QStringLiteral("reply too short"))),
       QString::fromUtf8(kAiEnginePanicText)},
      {std::make_exception_ptr(std::runtime_error("EnginePanic(boom)")), QString::fromUtf8(kAiEnginePanicText)},
      {std::make_exception_ptr(std::runtime_error("std::exception")), QString::fromUtf8(kGenericErrorText)},
      {std::make_exception_ptr(std::runtime_error("AI_ENGINE_MODEL_LOAD_FAILED somewhere")), kModelLoad},
      {std::make_exception_ptr(DataError(QStringLiteral(
           "DatabaseException: SqliteException(1555): while executing, UNIQUE constraint failed: t.id (code 1555)"))),
       QStringLiteral("本地数据库操作失败（错误码 1555），请重试")},
      {std::make_exception_ptr(DataError(QStringLiteral("人物名称不能为空"))), QStringLiteral("人物名称不能为空")},
  };
  for (const Case& c : cases) {
    const QString shown = formatUserError(c.error);
    SCOPED_TRACE(shown.toStdString());
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(plainUserText(shown));
    // The prefixed overload is checked for leaked technical parts only; its exact wording is not
    // compared here.
    EXPECT_TRUE(plainUserText(formatUserError(QStringLiteral("导出失败: "), c.error)));
  }
  // The helpers that prefix a feature's own words go the same way.
  const std::runtime_error untagged("EngineException(无场景拆分结果)");
  // The type is a plain runtime_error, so the "EngineException(…)" wrapper must be peeled off by
  // its text before the feature's prefix goes in front.
  EXPECT_EQ(aiEngineUserMessage(untagged, QStringLiteral("分片失败: ")), QStringLiteral("分片失败: 无场景拆分结果"));
  EXPECT_EQ(aiEngineMessageFromText(QStringLiteral("EnginePanic(x)")), QString::fromUtf8(kAiEnginePanicText));
  EXPECT_EQ(formatUserErrorText(tagged), QStringLiteral("显卡加速加载失败，请更新显卡驱动后重启应用"));
}

// A file failure the engine ends with the system's English cause reaches
// the user as the engine's words, the file's name and the cause in Chinese.
TEST(ErrorFormat, AFileFailureNamesItsCauseInChinese) {
  struct Case {
    QString engine;
    QString shown;
  };
  // In withChineseIoCause the number at the end is taken off first, then the last colon splits
  // what failed from the cause, and the path is cut to its name: the first row gives code 2, head
  // "无法读取图像 p2a.jpg" and "文件不存在". A number outranks the words beside it, so "Failed to open file
  // (errno = 2)" reads the same, and an unlisted 250 is shown as a number. Unknown sentences are
  // peeled one colon at a time: the JPEG row loses "starts with 0x6e 0x6f", then "Not a JPEG
  // file". "webp" stays because it has no space, "my photo.jpg" because it ends like a file name.
  const Case cases[] = {
      {QStringLiteral("无法读取图像 /home/ann/客片/p2a.jpg: No such file or directory (os error 2)"),
       QStringLiteral("无法读取图像 p2a.jpg：文件不存在")},
      {QStringLiteral("无法打开文件 /data/my photos/图 1.png: Permission denied (os error 13)"),
       QStringLiteral("无法打开文件 图 1.png：没有权限")},
      {QStringLiteral("无法写入文件 /out/a.jpg: No space left on device (os error 28)"),
       QStringLiteral("无法写入文件 a.jpg：磁盘空间不足")},
      {QStringLiteral("无法读取图像 /out/dir.jpg: Is a directory (os error 21)"),
       QStringLiteral("无法读取图像 dir.jpg：这是文件夹，不是文件")},
      // The system's text alone, without its number.
      {QStringLiteral("创建工作 JPG 目录失败 /work/raw: Read-only file system"),
       QStringLiteral("创建工作 JPG 目录失败 raw：磁盘为只读，无法写入")},
      {QStringLiteral("无法保存图像 /x/a.jpg: Something odd (os error 250)"),
       QStringLiteral("无法保存图像 a.jpg：读写文件时出错（错误码 250）")},
      {QStringLiteral("无法读取图像 C:\\照片\\p.jpg: No such file or directory (os error 2)"),
       QStringLiteral("无法读取图像 p.jpg：文件不存在")},
      // A library's sentence the table does not know: what failed, without it.
      {QStringLiteral("导出失败: disk full"), QStringLiteral("导出失败")},
      {QStringLiteral("无法解码图片 /p/x.jpg: Not a JPEG file: starts with 0x6e 0x6f"), QStringLiteral("无法解码图片 x.jpg")},
      // A cause given bare, after other words, or by a library's errno.
      {QStringLiteral("Permission denied"), QStringLiteral("没有权限")},
      {QStringLiteral("No space left on device (os error 28)"), QStringLiteral("磁盘空间不足")},
      {QStringLiteral("同步失败: Transport endpoint is not connected"), QStringLiteral("同步失败：网络连接已断开")},
      {QStringLiteral("无法读取 /p/a.jpg: Failed to open file (errno = 2)"), QStringLiteral("无法读取 a.jpg：文件不存在")},
      {QStringLiteral("Failed to open file (errno = 13)"), QStringLiteral("没有权限")},
      // The RAW decoder's kinds, after what failed or alone.
      {QStringLiteral("RAW 打开失败 /p/IMG_1.CR2: libraw error: FileUnsupported"),
       QStringLiteral("RAW 打开失败 IMG_1.CR2：不是可识别的 RAW 文件")},
      {QStringLiteral("RAW 解压失败 /p/a.NEF: libraw error: DataError"), QStringLiteral("RAW 解压失败 a.NEF：RAW 数据已损坏")},
      {QStringLiteral("libraw error: Unknown"), QStringLiteral("RAW 解码出错")},
      // A cause in brackets after what failed, the standard library's file
      // errors, and a library's own words before a known cause.
      {QStringLiteral("无法写入 /out/客片/a_split_001.jpg（Permission denied）"), QStringLiteral("无法写入 a_split_001.jpg：没有权限")},
      {QStringLiteral("无法保存修复记录: /p/a.json (No space left on device)"),
       QStringLiteral("无法保存修复记录: a.json：磁盘空间不足")},
      {QStringLiteral("filesystem error: cannot remove: Permission denied [/p/客片/a.jpg]"), QStringLiteral("a.jpg：没有权限")},
      {QStringLiteral("Cannot open device for writing: Permission denied"), QStringLiteral("没有权限")},
      {QStringLiteral("无法打开 照片（副本）"), QStringLiteral("无法打开 照片（副本）")},
      // A name or a word the text names stays.
      {QStringLiteral("无法打开: my photo.jpg"), QStringLiteral("无法打开: my photo.jpg")},
      {QStringLiteral("不支持的格式: webp"), QStringLiteral("不支持的格式: webp")},
      {QStringLiteral("无法加载图像 /a/b.jpg: 图片已损坏或格式不受支持：b.jpg"),
       QStringLiteral("无法加载图像 /a/b.jpg: 图片已损坏或格式不受支持：b.jpg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine.toStdString());
    EXPECT_EQ(formatUserError(EngineException(c.engine)), c.shown);
    // The chain is appended because the cause patterns are anchored to the end of the text: unless
    // "Caused by" is cut off first, "(os error 2)" is no longer last and goes unnoticed.
    EXPECT_EQ(formatUserError(std::make_exception_ptr(FileSystemError(c.engine + QStringLiteral("\n\nCaused by:\n  x")))),
              c.shown);
    EXPECT_EQ(formatUserErrorText(c.engine), c.shown);
  }
}

// The system's own text of each error a user meets (read from the C
// library, as the engine writes it) comes back in Chinese.
TEST(ErrorFormat, SystemErrorsByTheirCodeReadInChinese) {
  struct Case {
    int code;
    QString shown;
  };
  // The macros take their values from the platform, while kCauses lists Linux numbers, so the rows
  // hold where the two agree, as with EACCES and 13.
  const Case cases[] = {
      {EACCES, QStringLiteral("没有权限")},          {EPERM, QStringLiteral("没有权限")},
      {ENOSPC, QStringLiteral("磁盘空间不足")},      {ENOENT, QStringLiteral("文件不存在")},
      {EROFS, QStringLiteral("磁盘为只读，无法写入")}, {ENAMETOOLONG, QStringLiteral("文件名过长")},
      {EBUSY, QStringLiteral("文件正被占用")},       {ETXTBSY, QStringLiteral("文件正被占用")},
      {ECONNREFUSED, QStringLiteral("连接被拒绝")},  {ECONNRESET, QStringLiteral("连接被对方断开")},
      {ENOTCONN, QStringLiteral("网络连接已断开")},  {ETIMEDOUT, QStringLiteral("连接超时")},
      {EHOSTUNREACH, QStringLiteral("无法连接到对方主机")}, {EPIPE, QStringLiteral("连接已断开")},
  };
  for (const Case& c : cases) {
    // Copied into a QString at once, because a later strerror call may overwrite the buffer it
    // returned.
    const QString english = QString::fromUtf8(std::strerror(c.code));
    SCOPED_TRACE(english.toStdString());
    const QString n = QString::number(c.code);
    // The forms separate the two ways to find a cause. Without a number, the C library's wording
    // itself must be recognised; in the last form "write failed" says nothing, so the number alone
    // must decide. With EACCES that form ends in "(errno = 13)" and reads "写入 a.jpg：没有权限".
    const QStringList forms{english,
                            english + QStringLiteral(" (os error ") + n + QLatin1Char(')'),
                            QStringLiteral("写入 /out/客片/a.jpg: ") + english,
                            QStringLiteral("写入 /out/客片/a.jpg: ") + english + QStringLiteral(" (os error ") + n + QLatin1Char(')'),
                            QStringLiteral("写入 /out/客片/a.jpg: write failed (errno = ") + n + QLatin1Char(')')};
    // Paired with forms by index: a form added above needs its text here at the same place, or the
    // loop reads past the end of this list.
    const QStringList shown{c.shown, c.shown, QStringLiteral("写入 a.jpg：") + c.shown, QStringLiteral("写入 a.jpg：") + c.shown,
                            QStringLiteral("写入 a.jpg：") + c.shown};
    for (qsizetype i = 0; i < forms.size(); ++i) EXPECT_EQ(formatUserErrorText(forms[i]), shown[i]) << forms[i].toStdString();
  }
}

TEST(ErrorFormat, ShortSqliteMessageCutsTheExceptionPart) {
  // The cut works at both ends: the "DatabaseException: " wrapper in front goes, and so does "
  // more" after the closing "(code 1555)".
  EXPECT_EQ(shortSqliteMessage(QStringLiteral(
                "DatabaseException: SqliteException(1555): while executing, UNIQUE constraint failed: t.id (code 1555) more")),
            QStringLiteral("SqliteException(1555): while executing, UNIQUE constraint failed: t.id (code 1555)"));
  // The phrase is found despite its capital A and returned as written in the input, not in
  // SQLite's own lower-case spelling.
  EXPECT_EQ(shortSqliteMessage(QStringLiteral("sqlite3 said: Attempt to write a readonly database, sorry")),
            QStringLiteral("Attempt to write a readonly database"));
  // Neither brackets alone nor the word sqlite3 alone is enough to cut; without a known part the
  // input comes back unchanged.
  EXPECT_EQ(shortSqliteMessage(QStringLiteral("plain (text)")), QStringLiteral("plain (text)"));
  EXPECT_EQ(shortSqliteMessage(QStringLiteral("sqlite3 other")), QStringLiteral("sqlite3 other"));
}

TEST(ErrorFormat, GpuIssueHints) {
  // One hint is enough, in English or Chinese. The literals are UTF-8 bytes, hence fromUtf8 below,
  // and the streamed word tells which hint failed.
  for (const char* yes : {"DirectML failed", "GPU lost", "D3D12 error", "execution provider", "显卡驱动", "硬件加速"}) {
    EXPECT_TRUE(errorSuggestsGpuIssue(QString::fromUtf8(yes))) << yes;
  }
  EXPECT_FALSE(errorSuggestsGpuIssue(QStringLiteral("file not found")));
}

}  // namespace
}  // namespace zv
