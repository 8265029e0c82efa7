/*
 * Shows one fixed page of HTML in a text browser above a close button. The constructor takes the
 * page from the static html(), which needs no dialog, and plainText() reads it back from the
 * browser without the markup.
 */
#include "screens/help_dialog.hpp"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tivra {

// The browser starts without a parent; adding it to the dialog's layout makes the dialog its
// owner.
HelpDialog::HelpDialog(QWidget* parent) : QDialog(parent), _text(new QTextBrowser)
{
    setWindowTitle(QCoreApplication::translate("HelpDialog", "도움말"));
    setObjectName(QStringLiteral("helpDialog"));
    auto* layout = new QVBoxLayout(this);
    _text->setOpenExternalLinks(false);
    _text->setHtml(html());
    layout->addWidget(_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QCoreApplication::translate("HelpDialog", "닫기"));
    // A Close button has the reject role, so pressing it arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(620, 640);
}

QString HelpDialog::plainText() const { return _text->toPlainText(); }

QString HelpDialog::html()
{
    // The whole page is one translation key, so changing even a space in it makes an existing
    // translation fall back to this text. Its figures, such as the 11th hand and 10 seconds, are
    // typed in and follow no constant.
    return QCoreApplication::translate("HelpDialog", R"(
<h2>대시보드 읽는 법</h2>
<h3>숫자</h3>
<ul>
<li><b>총 게임 · 플레이어 · 뱅커 · 타이</b>: 이번 슈에서 읽은 핸드 수와 그 비율입니다.</li>
<li><b>최종 추천</b>: 여섯 전략의 예측을 모아 고른 다음 핸드의 쪽입니다. 어느 쪽으로도 기울지 않으면 쪽을 보이지 않습니다.</li>
<li><b>전략 카드</b>: 각 전략이 다음 핸드를 플레이어로 볼 확률과 그 전략의 예측, 그리고 이번 슈에서의 적중률(맞힌 수 / 채점한 수)입니다. 11번째 핸드부터 채점합니다.</li>
<li><b>대길표와 파생 로드</b>: 테이블이 그리는 그대로의 기록입니다. 타이는 대길표 칸 위의 표시로만 보입니다.</li>
</ul>
<h3>판정</h3>
<p>각 전략의 누적 기록을 같은 핸드에서 "항상 뱅커"에 걸었을 때와 비교합니다. 운과 여러 기록을 함께 본다는 점을 모두 감안하고도 차이가 우연으로 보기 어려울 만큼 클 때만 "더 낫다" 또는 "더 못하다"라고 말합니다. 채점한 핸드가 100개보다 적으면 판정하지 않습니다("표본 부족"). 1%포인트의 차이를 운과 구별하려면 약 1만 핸드가 필요합니다.</p>
<h3>신뢰 줄</h3>
<p>카드 아래 줄은 적중률의 95% 구간과 같은 핸드에서 "항상 뱅커"가 거둔 기록입니다. 구간이 넓을수록 아직 아무것도 말할 수 없다는 뜻입니다.</p>
<h3>이 프로그램이 할 수 없는 것</h3>
<p>바카라의 핸드는 서로 거의 독립입니다. 지난 결과로 다음 결과를 맞히는 전략은 길게 보면 하우스 에지를 넘지 못하며, 여기 있는 어떤 전략도 예외가 아닙니다. 오르바네는 자기 수치가 보여 주지 않은 우위를 말하지 않습니다. 예측은 돈을 걸 근거가 아니라 기록을 살펴보는 도구입니다.</p>
<h3>읽기 멈춤</h3>
<p>맨 위 줄이 주황색 "읽기 멈춤"이 되면 서비스에 닿지 않거나 테이블을 10초 넘게 읽지 못한 것입니다. 그동안의 추천은 흐리게 보이며 믿을 수 없습니다.</p>
)");
}

} // namespace tivra
