/*
 * Turns errno values, and std::error_code values through their generic condition, into short
 * Chinese reasons for messages; a code without its own text falls back to a numbered one.
 */
#include "book/file_error_reason.h"

#include <cerrno>

namespace korvalo {

std::string fileErrorReason(int code) {
    switch (code) {
        // EDQUOT is not defined everywhere, so it gets the same text as ENOSPC only where it
        // exists.
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return "磁盘已满";
        case EACCES:
        case EPERM:
            return "没有访问权限";
        case EROFS:
            return "磁盘是只读的";
        case ENAMETOOLONG:
            return "文件名太长";
        case ENOENT:
            return "文件夹不存在";
        case ENOTDIR:
            return "路径中有一项不是文件夹";
        case EISDIR:
            return "已有同名的文件夹";
        case EEXIST:
            return "已有同名的文件";
        case ENOTEMPTY:
            return "文件夹不是空的";
        case ELOOP:
            return "链接层数过多，可能指向自身";
        case EBUSY:
        case ETXTBSY:
            return "文件正被占用";
        case EIO:
            return "磁盘读写出错";
        case EFBIG:
            return "文件太大";
        case EMFILE:
        case ENFILE:
            return "打开的文件太多";
        case ENOMEM:
            return "内存不足";
        case EINVAL:
        case EILSEQ:
            return "文件名无效";
        case EXDEV:
            return "不能跨磁盘移动文件";
        default:
            return "系统错误，代码 " + std::to_string(code);
    }
}

std::string fileErrorReason(const std::error_code& error) {
    const std::error_condition portable = error.default_error_condition();
    // Only a code that maps to the generic category gets a text of its own. Any other code keeps
    // its own system number in the fallback text, not the mapped one.
    if (portable.category() == std::generic_category()) return fileErrorReason(portable.value());
    return "系统错误，代码 " + std::to_string(error.value());
}

}  // namespace korvalo
