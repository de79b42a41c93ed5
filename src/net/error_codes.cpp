/*
 * Holds the network layer's error vocabulary: the exception for a refused answer, the table from
 * refusal codes to user messages, the fallback text for network trouble and the codes that sign
 * the user out. Each table is a function-local static, built on the first call and returned by
 * reference from then on, so callers may keep the reference. The message table is keyed by decimal
 * text while the sign-out set holds integers, matching how the HTTP layer looks up the answer's
 * code text and compares the parsed number.
 */
#include "net/error_codes.h"

#include "base/message_keys.h"

// The what() text carries only the path and the code. For example, code 1005 on "/api/user/login"
// gives "network error: /api/user/login 1005"; desc is kept apart and never enters it.
RequestArgumentError::RequestArgumentError(int code, const QString& path, const QString& desc)
    : std::runtime_error(
          (QStringLiteral("network error: ") + path + QLatin1Char(' ') + QString::number(code))
              .toStdString()),
      m_code(code), m_path(path), m_desc(desc) {}

namespace {

// Keys are the codes written as decimal text, so a lookup must use the same form: 1005 as "1005",
// with no padding or sign. Several codes share one message, such as 1037 and 1038, or 8100, 8101,
// 8102 and 8104, so the message alone cannot tell which code came back.
QHash<QString, QString> buildTable() {
    QHash<QString, QString> table{
        {QStringLiteral("903"), QStringLiteral("账号被封禁")},
        {QStringLiteral("1000"), QStringLiteral("成功")},
        {QStringLiteral("1001"), QStringLiteral("参数错误")},
        {QStringLiteral("1002"), QStringLiteral("频道创建失败")},
        {QStringLiteral("1003"), QStringLiteral("用户创建失败")},
        {QStringLiteral("1004"), QStringLiteral("账号不存在")},
        {QStringLiteral("1005"), QStringLiteral("密码错误")},
        {QStringLiteral("1006"), QStringLiteral("频道删除失败")},
        {QStringLiteral("1007"), QStringLiteral("用户不存在")},
        {QStringLiteral("1008"), QStringLiteral("请先加入服务器")},
        {QStringLiteral("1009"), QStringLiteral("服务创建失败")},
        {QStringLiteral("1010"), QStringLiteral("用户 已经加入过服务器")},
        {QStringLiteral("1011"), QStringLiteral("服务器不存在")},
        {QStringLiteral("1012"), QStringLiteral("你没有所需的权限")},
        {QStringLiteral("1013"), QStringLiteral("dm频道创建失败")},
        {QStringLiteral("1014"), QStringLiteral("分类错误")},
        {QStringLiteral("1015"), QStringLiteral("已达今日发送次数上限")},
        {QStringLiteral("1016"), QStringLiteral("验证码已过期")},
        {QStringLiteral("1017"), QStringLiteral("短信发送失败")},
        {QStringLiteral("1018"), QStringLiteral("验证码错误")},
        {QStringLiteral("1019"), QStringLiteral("保存失败")},
        {QStringLiteral("1020"), QStringLiteral("发送消息太频繁了，请稍后再试")},
        {QStringLiteral("1021"), QStringLiteral("频道不存在")},
        {QStringLiteral("1025"), QStringLiteral("该邀请链接不存在或已失效")},
        {QStringLiteral("1029"), QStringLiteral("操作失败")},
        {QStringLiteral("1031"), QStringLiteral("好友申请已失效")},
        {QStringLiteral("1034"), QStringLiteral("消息不存在")},
        {QStringLiteral("1035"), QStringLiteral("身份组不存在")},
        {QStringLiteral("1036"), QStringLiteral("消息已撤回")},
        {QStringLiteral("1037"), QStringLiteral("发送失败，已被对方拒收")},
        {QStringLiteral("1038"), QStringLiteral("发送失败，已被对方拒收")},
        {QStringLiteral("1040"), QStringLiteral("对方不接受添加好友")},
        {QStringLiteral("1041"), QStringLiteral("对方已是你的好友")},
        {QStringLiteral("1042"), QStringLiteral("token授权错误")},
        {QStringLiteral("1043"), QStringLiteral("授权超时")},
        {QStringLiteral("1047"), QStringLiteral("发送已超过2分钟，无法撤回")},
        {QStringLiteral("1050"), QStringLiteral("请完善基础信息")},
        {QStringLiteral("1052"), QStringLiteral("直播间已存在，请勿重复创建")},
        {QStringLiteral("1059"), QStringLiteral("表态已删除")},
        {QStringLiteral("1061"), QStringLiteral("无创建文档权限")},
        {QStringLiteral("1068"), QStringLiteral("你已经被服务器加入黑名单")},
        {QStringLiteral("1070"), QStringLiteral("该消息已被pin")},
        {QStringLiteral("1071"), QStringLiteral("该消息已取消pin")},
        {QStringLiteral("1087"), QStringLiteral("找不到评论")},
        {QStringLiteral("1088"), QStringLiteral("没有权限")},
        {QStringLiteral("1089"), QStringLiteral("内容已删除")},
        {QStringLiteral("1090"), QStringLiteral("动态已被置顶")},
        {QStringLiteral("1091"), QStringLiteral("动态已被取消置顶")},
        {QStringLiteral("1093"), QStringLiteral("选择的频道不存在，修改后重试")},
        {QStringLiteral("1094"), QStringLiteral("内容重复提交")},
        {QStringLiteral("1101"), QStringLiteral("你可创建的服务器已达上限")},
        {QStringLiteral("1105"), QStringLiteral("未实名认证")},
        {QStringLiteral("1109"), QStringLiteral("未完成问卷")},
        {QStringLiteral("1207"),
         QStringLiteral(
             "当前使用的是内测版本，无法使用充值功能。如有需要，请从App Store下载正式版本。")},
        {QStringLiteral("2002"), QStringLiteral("该机器人正在使用中，无法移除")},
        {QStringLiteral("2006"), QStringLiteral("机器人已被移除")},
        {QStringLiteral("3001"), QStringLiteral("你输入的金额错误")},
        {QStringLiteral("3002"), QStringLiteral("今天发出的红包金额已达上限")},
        {QStringLiteral("3003"), QStringLiteral("你输入的红包金额或个数有误")},
        {QStringLiteral("3004"), QStringLiteral("你已收过该红包了")},
        {QStringLiteral("3005"), QStringLiteral("一天内收同一人的红包不能超过10次")},
        {QStringLiteral("3006"), QStringLiteral("一天内收红包不能超过100次")},
        {QStringLiteral("3007"), QStringLiteral("红包不存在或还没放开领取")},
        {QStringLiteral("3008"), QStringLiteral("你尚未绑定支付宝账号")},
        {QStringLiteral("3009"), QStringLiteral("领取失败，请检查支付宝账号后重试")},
        {QStringLiteral("3010"), QStringLiteral("该支付宝已被绑定在其他账号下")},
        {QStringLiteral("3011"), QStringLiteral("支付宝账号绑定失败")},
        {QStringLiteral("3012"), QStringLiteral("你不能抢自己发的红包")},
        {QStringLiteral("3013"), QStringLiteral("你已经绑定了支付宝")},
        {QStringLiteral("4001"), QStringLiteral("该设备已达到每日注册数上限，请明日再试")},
        {QStringLiteral("4002"), QStringLiteral("机器人身份组，无法删除")},
        {QStringLiteral("4003"), QStringLiteral("机器人身份组，无法添加")},
        {QStringLiteral("4004"), QStringLiteral("操作过快")},
        {QStringLiteral("5001"), QStringLiteral("您已表态过")},
        {QStringLiteral("6002"), QStringLiteral("文件不存在")},
        {QStringLiteral("6003"), QStringLiteral("已经拥有该权限")},
        {QStringLiteral("6004"), QStringLiteral("找不到根目录")},
        {QStringLiteral("6005"), QStringLiteral("不支持的文档类型")},
        {QStringLiteral("6006"), QStringLiteral("最多添加100个协作者")},
        {QStringLiteral("6007"), QStringLiteral("文档设置不可生成副本")},
        {QStringLiteral("8001"), QStringLiteral("手机号格式错误")},
        {QStringLiteral("8002"), QStringLiteral("仅限年满18周岁的中国大陆用户使用")},
        {QStringLiteral("8003"), QStringLiteral("保存钱包数据异常")},
        {QStringLiteral("8004"), QStringLiteral("已实名认证")},
        {QStringLiteral("8005"), QStringLiteral("身份证号有误，请修改后重试")},
        {QStringLiteral("8100"), QStringLiteral("服务异常，请稍后再试！")},
        {QStringLiteral("8101"), QStringLiteral("服务异常，请稍后再试！")},
        {QStringLiteral("8102"), QStringLiteral("服务异常，请稍后再试！")},
        {QStringLiteral("8103"), QStringLiteral("服务异常，实名认证失败！")},
        {QStringLiteral("8104"), QStringLiteral("服务异常，请稍后再试！")},
        {QStringLiteral("8105"), QStringLiteral("手机号持有人与实名信息不符")},
        {QStringLiteral("9000"), QStringLiteral("验证码已过期")},
        {QStringLiteral("9429"), QStringLiteral("请求过于频繁，请稍后再试！")},
    };
    // Rewrites each value in place through translate; only values change, never keys, so iterating
    // the hash while assigning stays valid. Because this runs inside the first call of
    // errorCode2Message, the messages keep the language translate used at that moment for the rest
    // of the process.
    for (auto it = table.begin(); it != table.end(); ++it) {
        it.value() = translate(it.value());
    }
    return table;
}

} // namespace

const QHash<QString, QString>& errorCode2Message() {
    // The local static is initialised exactly once, even with concurrent first callers, and the
    // returned reference stays valid for the program's lifetime.
    static const QHash<QString, QString> table = buildTable();
    return table;
}

const QString& networkErrorText() {
    // Translated once, like the table, so a later change of language does not reach this text.
    static const QString text = translate(QStringLiteral("网络质量不佳，请稍后重试"));
    return text;
}

const QSet<int>& quitCodeSet() {
    // Integers, compared with RequestArgumentError::code(); the 0 given when no number could be
    // read is never in the set. All three codes also have rows in the message table. Membership
    // alone does not sign out, because the HTTP layer also exempts a few paths.
    static const QSet<int> codes{903, 1042, 1043};
    return codes;
}
