<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ko_KR">
<context>
    <name>AlertRules</name>
    <message>
        <source>플레이어</source>
        <translation>Player</translation>
    </message>
    <message>
        <source>뱅커</source>
        <translation>Banker</translation>
    </message>
    <message>
        <source>읽기 멈춤: 테이블을 읽지 못하고 있습니다</source>
        <translation>Reading stopped: the table cannot be read</translation>
    </message>
    <message>
        <source>다시 읽는 중</source>
        <translation>Reading again</translation>
    </message>
    <message>
        <source>%1 %2연속</source>
        <translation>%1 %2 in a row</translation>
    </message>
    <message>
        <source>새 핸드: %1 (%2번째)</source>
        <translation>New hand: %1 (hand %2)</translation>
    </message>
    <message>
        <source>최종 추천이 %1로 바뀌었습니다</source>
        <translation>The overall pick changed to %1</translation>
    </message>
</context>
<context>
    <name>BigRoad</name>
    <message>
        <source>대길표</source>
        <translation>Big road</translation>
    </message>
    <message>
        <source>결과 데이터가 없습니다.</source>
        <translation>No hands yet.</translation>
    </message>
</context>
<context>
    <name>ChartData</name>
    <message>
        <source>턴: </source>
        <translation> hands: </translation>
    </message>
    <message>
        <source>연승: </source>
        <translation> in a row: </translation>
    </message>
    <message>
        <source>회</source>
        <translation> times</translation>
    </message>
</context>
<context>
    <name>ChartViews</name>
    <message>
        <source>게임 진행 (최근 10게임 이동평균)</source>
        <translation>Hands played (moving average of the last 10)</translation>
    </message>
    <message>
        <source>승률(%)</source>
        <translation>Win rate (%)</translation>
    </message>
    <message>
        <source>연승 길이</source>
        <translation>Run length</translation>
    </message>
    <message>
        <source>빈도수</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>&lt;b&gt;연승&lt;/b&gt;&lt;br&gt;</source>
        <translation>&lt;b&gt;Runs&lt;/b&gt;&lt;br&gt;</translation>
    </message>
</context>
<context>
    <name>ChartsSection</name>
    <message>
        <source>차트 분석을 위한 데이터가 부족합니다.</source>
        <translation>Not enough hands for the charts yet.</translation>
    </message>
    <message>
        <source>(최소 10개 결과 필요)</source>
        <translation>(at least 10 hands needed)</translation>
    </message>
    <message>
        <source>분석 차트</source>
        <translation>Charts</translation>
    </message>
    <message>
        <source>데이터 없음</source>
        <translation>No data</translation>
    </message>
    <message>
        <source>게임흐름</source>
        <translation>Game flow</translation>
    </message>
    <message>
        <source>연승패턴</source>
        <translation>Runs</translation>
    </message>
    <message>
        <source>↑ 승률(%)</source>
        <translation>↑ Win rate (%)</translation>
    </message>
    <message>
        <source>↑ 빈도수</source>
        <translation>↑ Frequency</translation>
    </message>
</context>
<context>
    <name>DashboardCards</name>
    <message>
        <source>다시 시작</source>
        <translation>Start again</translation>
    </message>
    <message>
        <source>바카라 기록과 통계</source>
        <translation>Baccarat record and statistics</translation>
    </message>
    <message>
        <source>지난 결과의 통계일 뿐, 다음 게임을 맞힌다는 보장은 없습니다</source>
        <translation>Statistics of past hands only; nothing here promises the next hand</translation>
    </message>
    <message>
        <source>요약 통계</source>
        <translation>Summary</translation>
    </message>
    <message>
        <source>데이터 수집 중...</source>
        <translation>Collecting hands...</translation>
    </message>
    <message>
        <source>총 게임:</source>
        <translation>Hands:</translation>
    </message>
    <message>
        <source>플레이어:</source>
        <translation>Player:</translation>
    </message>
    <message>
        <source>뱅커:</source>
        <translation>Banker:</translation>
    </message>
    <message>
        <source>타이:</source>
        <translation>Tie:</translation>
    </message>
    <message>
        <source>⚙ 설정</source>
        <translation>⚙ Settings</translation>
    </message>
    <message>
        <source>설정 (Ctrl+,)</source>
        <translation>Settings (Ctrl+,)</translation>
    </message>
    <message>
        <source>도움말</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>기록</source>
        <translation>History</translation>
    </message>
    <message>
        <source>지난 슈 다시 보기 (Ctrl+H)</source>
        <translation>Replay past shoes (Ctrl+H)</translation>
    </message>
    <message>
        <source>야간 모드 끄기</source>
        <translation>Turn dark mode off</translation>
    </message>
    <message>
        <source>야간 모드 켜기</source>
        <translation>Turn dark mode on</translation>
    </message>
    <message>
        <source>읽기 멈춤: 아래 수치는 마지막으로 읽은 때의 것입니다</source>
        <translation>Reading stopped: the figures below are from the last reading</translation>
    </message>
    <message>
        <source>분석 준비 완료</source>
        <translation>Ready for analysis</translation>
    </message>
    <message>
        <source>새로운 게임 시작됨</source>
        <translation>A new shoe has started</translation>
    </message>
    <message>
        <source>데이터 업데이트 중...</source>
        <translation>Updating...</translation>
    </message>
    <message>
        <source>게임 결과 수집 중</source>
        <translation>Collecting hands</translation>
    </message>
    <message>
        <source>전략들은 이번 슈의 결과가 10개 모이면 예측을 시작합니다.</source>
        <translation>The strategies start predicting once this shoe has 10 hands.</translation>
    </message>
</context>
<context>
    <name>DashboardScreen</name>
    <message>
        <source>기록 내보내기</source>
        <translation>Export the archive</translation>
    </message>
    <message>
        <source>CSV 파일 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>기록을 받는 중…</source>
        <translation>Receiving the archive…</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>받은 기록: </source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>기록을 저장했습니다: </source>
        <translation>The archive was saved: </translation>
    </message>
    <message>
        <source>기록을 저장하지 못했습니다: </source>
        <translation>The archive could not be saved: </translation>
    </message>
</context>
<context>
    <name>DashboardTexts</name>
    <message>
        <source>분석 데이터 수집 중 (</source>
        <translation>Collecting hands for analysis (</translation>
    </message>
    <message>
        <source>수집: </source>
        <translation>Collected: </translation>
    </message>
</context>
<context>
    <name>DerivedRoads</name>
    <message>
        <source>B 다음</source>
        <translation>If Banker next</translation>
    </message>
    <message>
        <source>P 다음</source>
        <translation>If Player next</translation>
    </message>
</context>
<context>
    <name>Freshness</name>
    <message>
        <source>초</source>
        <translation> s</translation>
    </message>
    <message>
        <source>서비스가 멈췄습니다</source>
        <translation>The service has stopped</translation>
    </message>
    <message>
        <source>읽기 멈춤 · 서비스 연결 끊김 (마지막 응답 </source>
        <translation>Reading stopped · no connection to the service (last answer </translation>
    </message>
    <message>
        <source> 전)</source>
        <translation> ago)</translation>
    </message>
    <message>
        <source>읽기 멈춤 · 서비스에 연결할 수 없음</source>
        <translation>Reading stopped · cannot reach the service</translation>
    </message>
    <message>
        <source>읽기 멈춤 · 테이블을 </source>
        <translation>Reading stopped · the table has not been read for </translation>
    </message>
    <message>
        <source> 동안 읽지 못함</source>
        <translation> now</translation>
    </message>
    <message>
        <source>서비스에 연결하는 중…</source>
        <translation>Connecting to the service…</translation>
    </message>
    <message>
        <source>연결됨 · 테이블을 아직 읽지 않음</source>
        <translation>Connected · no table read yet</translation>
    </message>
    <message>
        <source>연결됨 · </source>
        <translation>Connected · read </translation>
    </message>
    <message>
        <source> 전 읽음</source>
        <translation> ago</translation>
    </message>
    <message>
        <source>이 창에서 대길표를 찾지 못했습니다</source>
        <translation>No Big road found in this window</translation>
    </message>
    <message>
        <source> · 화면에서 읽음</source>
        <translation> · read from the screen</translation>
    </message>
    <message>
        <source> · 페이지에서 읽음</source>
        <translation> · read from the page</translation>
    </message>
</context>
<context>
    <name>HelpDialog</name>
    <message>
        <source>도움말</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>닫기</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>
&lt;h2&gt;대시보드 읽는 법&lt;/h2&gt;
&lt;h3&gt;숫자&lt;/h3&gt;
&lt;ul&gt;
&lt;li&gt;&lt;b&gt;총 게임 · 플레이어 · 뱅커 · 타이&lt;/b&gt;: 이번 슈에서 읽은 핸드 수와 그 비율입니다.&lt;/li&gt;
&lt;li&gt;&lt;b&gt;최종 추천&lt;/b&gt;: 여섯 전략의 예측을 모아 고른 다음 핸드의 쪽입니다. 어느 쪽으로도 기울지 않으면 쪽을 보이지 않습니다.&lt;/li&gt;
&lt;li&gt;&lt;b&gt;전략 카드&lt;/b&gt;: 각 전략이 다음 핸드를 플레이어로 볼 확률과 그 전략의 예측, 그리고 이번 슈에서의 적중률(맞힌 수 / 채점한 수)입니다. 11번째 핸드부터 채점합니다.&lt;/li&gt;
&lt;li&gt;&lt;b&gt;대길표와 파생 로드&lt;/b&gt;: 테이블이 그리는 그대로의 기록입니다. 타이는 대길표 칸 위의 표시로만 보입니다.&lt;/li&gt;
&lt;/ul&gt;
&lt;h3&gt;판정&lt;/h3&gt;
&lt;p&gt;각 전략의 누적 기록을 같은 핸드에서 &quot;항상 뱅커&quot;에 걸었을 때와 비교합니다. 운과 여러 기록을 함께 본다는 점을 모두 감안하고도 차이가 우연으로 보기 어려울 만큼 클 때만 &quot;더 낫다&quot; 또는 &quot;더 못하다&quot;라고 말합니다. 채점한 핸드가 100개보다 적으면 판정하지 않습니다(&quot;표본 부족&quot;). 1%포인트의 차이를 운과 구별하려면 약 1만 핸드가 필요합니다.&lt;/p&gt;
&lt;h3&gt;신뢰 줄&lt;/h3&gt;
&lt;p&gt;카드 아래 줄은 적중률의 95% 구간과 같은 핸드에서 &quot;항상 뱅커&quot;가 거둔 기록입니다. 구간이 넓을수록 아직 아무것도 말할 수 없다는 뜻입니다.&lt;/p&gt;
&lt;h3&gt;이 프로그램이 할 수 없는 것&lt;/h3&gt;
&lt;p&gt;바카라의 핸드는 서로 거의 독립입니다. 지난 결과로 다음 결과를 맞히는 전략은 길게 보면 하우스 에지를 넘지 못하며, 여기 있는 어떤 전략도 예외가 아닙니다. 오르바네는 자기 수치가 보여 주지 않은 우위를 말하지 않습니다. 예측은 돈을 걸 근거가 아니라 기록을 살펴보는 도구입니다.&lt;/p&gt;
&lt;h3&gt;읽기 멈춤&lt;/h3&gt;
&lt;p&gt;맨 위 줄이 주황색 &quot;읽기 멈춤&quot;이 되면 서비스에 닿지 않거나 테이블을 10초 넘게 읽지 못한 것입니다. 그동안의 추천은 흐리게 보이며 믿을 수 없습니다.&lt;/p&gt;
</source>
        <translation>
&lt;h2&gt;Reading the dashboard&lt;/h2&gt;
&lt;h3&gt;Figures&lt;/h3&gt;
&lt;ul&gt;
&lt;li&gt;&lt;b&gt;Hands · Player · Banker · Tie&lt;/b&gt;: the hands read in this shoe and their shares.&lt;/li&gt;
&lt;li&gt;&lt;b&gt;Overall pick&lt;/b&gt;: the side for the next hand chosen from the six strategies&apos; predictions. When they lean to neither side, no side is shown.&lt;/li&gt;
&lt;li&gt;&lt;b&gt;Strategy cards&lt;/b&gt;: each strategy&apos;s chance that the next hand is Player, its pick, and its hit rate in this shoe (hits / hands scored). Scoring starts at hand 11.&lt;/li&gt;
&lt;li&gt;&lt;b&gt;Big road, bead plate and derived roads&lt;/b&gt;: the record as the table draws it. The bead plate shows every hand in order, ties included; on the Big road a tie is a slash across the hand before it.&lt;/li&gt;
&lt;/ul&gt;
&lt;h3&gt;Verdicts&lt;/h3&gt;
&lt;p&gt;Each strategy&apos;s lifetime record is compared with betting &quot;always Banker&quot; on the same hands. Only when the difference is too large to be luck, allowing for luck and for looking at several records at once, does it say &quot;better&quot; or &quot;worse&quot;. With fewer than 100 hands scored there is no verdict (&quot;too few hands&quot;). Telling a difference of one percentage point from luck takes about 10,000 hands.&lt;/p&gt;
&lt;h3&gt;Trust line&lt;/h3&gt;
&lt;p&gt;The line under the cards gives the hit rate&apos;s 95% interval and what &quot;always Banker&quot; scored on the same hands. The wider the interval, the less can be said yet.&lt;/p&gt;
&lt;h3&gt;What this program cannot do&lt;/h3&gt;
&lt;p&gt;Baccarat hands are close to independent of one another. A strategy that predicts the next hand from past ones does not overcome the house edge in the long run, and none of the strategies here is an exception. orvane claims no edge its own figures have not shown. The predictions are a way to look at the record, not a reason to bet.&lt;/p&gt;
&lt;h3&gt;Reading stopped&lt;/h3&gt;
&lt;p&gt;When the top line turns amber with &quot;Reading stopped&quot;, the service cannot be reached or the table has not been read for more than 10 seconds. The picks shown meanwhile are dimmed and cannot be trusted.&lt;/p&gt;
</translation>
    </message>
</context>
<context>
    <name>LifetimeText</name>
    <message>
        <source>지금까지는 항상 뱅커보다 잘 맞혔습니다</source>
        <translation>So far better than always-Banker</translation>
    </message>
    <message>
        <source>지금까지는 항상 뱅커보다 못 맞혔습니다</source>
        <translation>So far worse than always-Banker</translation>
    </message>
    <message>
        <source>항상 뱅커보다 낫다는 근거가 아직 없습니다</source>
        <translation>No evidence yet that it beats always-Banker</translation>
    </message>
    <message>
        <source>표본 부족</source>
        <translation>Too few hands</translation>
    </message>
    <message>
        <source>아직 누적 기록이 없습니다</source>
        <translation>No lifetime record yet</translation>
    </message>
    <message>
        <source>누적 기록 없음</source>
        <translation>No lifetime record</translation>
    </message>
    <message>
        <source>누적 </source>
        <translation>Lifetime </translation>
    </message>
    <message>
        <source>회</source>
        <translation> scored</translation>
    </message>
    <message>
        <source>항상 뱅커 기준: </source>
        <translation>Always-Banker baseline: </translation>
    </message>
    <message>
        <source>기록 저장 실패, 다시 시도하는 중 (대기 %1턴)</source>
        <translation>The archive could not be written; trying again (%1 hands waiting)</translation>
    </message>
    <message>
        <source>기록 저장 꺼짐</source>
        <translation>The archive is off</translation>
    </message>
</context>
<context>
    <name>MyApp</name>
    <message>
        <source>ZEMTA 예측기-2025</source>
        <translation>ZEMTA Predictor-2025</translation>
    </message>
</context>
<context>
    <name>PredictionSection</name>
    <message>
        <source>다음 게임 예측</source>
        <translation>Next hand</translation>
    </message>
    <message>
        <source>이번 슈의 예측 대기 중</source>
        <translation>Waiting for this shoe&apos;s predictions</translation>
    </message>
    <message>
        <source>결과가 10개 모이면 전략별 예측이 나옵니다</source>
        <translation>Each strategy predicts once 10 hands are in</translation>
    </message>
    <message>
        <source>최종 추천</source>
        <translation>Overall pick</translation>
    </message>
    <message>
        <source>전략들의 기울기</source>
        <translation>Where the strategies lean</translation>
    </message>
    <message>
        <source>백분율: 이 쪽을 고른 전략들의 확률 합 ÷ 6</source>
        <translation>Percentage: the sum of the chances of the strategies that picked this side ÷ 6</translation>
    </message>
    <message>
        <source>최종 추천 누적</source>
        <translation>Overall pick, lifetime</translation>
    </message>
    <message>
        <source>기록 내보내기</source>
        <translation>Export the archive</translation>
    </message>
    <message>
        <source>전략별 상세 분석</source>
        <translation>Strategies in detail</translation>
    </message>
    <message>
        <source>생성된 예측이 없습니다.</source>
        <translation>No predictions yet.</translation>
    </message>
    <message>
        <source>모든 슈의 예측 기록을 CSV 파일로 저장합니다</source>
        <translation>Saves every shoe&apos;s scored predictions as a CSV file</translation>
    </message>
    <message>
        <source>구간과 기준(항상 뱅커)이 무슨 뜻인지</source>
        <translation>What the interval and the baseline (always-Banker) mean</translation>
    </message>
    <message>
        <source>이 수치를 얼마나 믿을 수 있나</source>
        <translation>How far these figures can be trusted</translation>
    </message>
    <message>
        <source> 전략 일치)</source>
        <translation> strategies agree)</translation>
    </message>
    <message>
        <source>누적 기록을 아직 받지 못했습니다</source>
        <translation>The lifetime record has not arrived yet</translation>
    </message>
    <message>
        <source>의견 갈림</source>
        <translation>Split</translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Recommendation</name>
    <message>
        <source>턴 </source>
        <translation>Hand </translation>
    </message>
    <message>
        <source>: 예측 </source>
        <translation>: predicted </translation>
    </message>
    <message>
        <source>, 결과 </source>
        <translation>, result </translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>읽기가 멈추거나 다시 시작될 때</source>
        <translation>When reading stops or starts again</translation>
    </message>
    <message>
        <source>같은 쪽이 연달아 나올 때</source>
        <translation>When one side wins several times in a row</translation>
    </message>
    <message>
        <source>최종 추천이 반대쪽으로 바뀔 때</source>
        <translation>When the overall pick changes side</translation>
    </message>
    <message>
        <source>새 핸드마다</source>
        <translation>On every new hand</translation>
    </message>
    <message>
        <source>알림과 함께 짧은 소리</source>
        <translation>A short sound with each alert</translation>
    </message>
    <message>
        <source>설정</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>게임 사이트 주소</source>
        <translation>Game site address</translation>
    </message>
    <message>
        <source>자동으로 찾기</source>
        <translation>Find automatically</translation>
    </message>
    <message>
        <source>브라우저 프로그램</source>
        <translation>Browser program</translation>
    </message>
    <message>
        <source>가장 최근 창 하나</source>
        <translation>The newest window only</translation>
    </message>
    <message>
        <source>열린 모든 창</source>
        <translation>Every open window</translation>
    </message>
    <message>
        <source>읽을 테이블</source>
        <translation>Tables to read</translation>
    </message>
    <message>
        <source>밝게</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>어둡게</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>테마</source>
        <translation>Theme</translation>
    </message>
    <message>
        <source>언어</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>연속 핸드 수</source>
        <translation>Hands in a row</translation>
    </message>
    <message>
        <source>알림</source>
        <translation>Alerts</translation>
    </message>
    <message>
        <source>기록 내보내기</source>
        <translation>Export the archive</translation>
    </message>
    <message>
        <source>기록 보관</source>
        <translation>Archive</translation>
    </message>
    <message>
        <source>닫기</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>%1
크기: %2</source>
        <translation>%1
Size: %2</translation>
    </message>
    <message>
        <source>서비스에서 설정을 읽지 못했습니다: </source>
        <translation>The settings could not be read from the service: </translation>
    </message>
    <message>
        <source>저장하지 못했습니다: </source>
        <translation>Could not be saved: </translation>
    </message>
    <message>
        <source>기록 지우기</source>
        <translation>Clear records</translation>
    </message>
    <message>
        <source>보관한 모든 슈의 기록이 지워집니다: 대길표, 전략별 예측과 적중 여부, 누적 적중률과 항상 뱅커 기준, 내보낼 기록까지 모두입니다. 되돌릴 수 없으니, 남겨 둘 기록은 먼저 내보내세요. 지금 읽고 있는 슈는 다음 핸드부터 새 슈로 다시 기록됩니다.</source>
        <translation>Every archived shoe is erased: the Big roads, each strategy&apos;s predictions and hits, the lifetime hit rates and the always-Banker baseline, and everything an export would hold. This cannot be undone, so export what you want to keep first. The shoe being read now is recorded again as a new shoe from its next hand.</translation>
    </message>
    <message>
        <source>기록을 모두 지울까요?</source>
        <translation>Clear all records?</translation>
    </message>
    <message>
        <source>모두 지우기</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>기록을 모두 지웠습니다.</source>
        <translation>All records were cleared.</translation>
    </message>
    <message>
        <source>지우지 못했습니다: </source>
        <translation>Could not clear: </translation>
    </message>
</context>
<context>
    <name>StatusTray</name>
    <message>
        <source>오르바네: 읽는 중</source>
        <translation>orvane: reading</translation>
    </message>
    <message>
        <source>오르바네: 읽기 멈춤</source>
        <translation>orvane: reading stopped</translation>
    </message>
    <message>
        <source>오르바네: 서비스에 연결되지 않음</source>
        <translation>orvane: not connected to the service</translation>
    </message>
</context>
<context>
    <name>Strategy</name>
    <message>
        <source>3차 다항 회귀</source>
        <translation>Cubic polynomial</translation>
    </message>
    <message>
        <source>로지스틱 회귀</source>
        <translation>Logistic regression</translation>
    </message>
    <message>
        <source>푸리에 급수</source>
        <translation>Fourier series</translation>
    </message>
    <message>
        <source>마르코프 모델</source>
        <translation>Hidden Markov model</translation>
    </message>
    <message>
        <source>스플라인 보간</source>
        <translation>Spline</translation>
    </message>
    <message>
        <source>가우시안 프로세스</source>
        <translation>Gaussian process</translation>
    </message>
    <message>
        <source>최종 추천</source>
        <translation>Overall pick</translation>
    </message>
    <message>
        <source>항상 뱅커</source>
        <translation>Always Banker</translation>
    </message>
</context>
<context>
    <name>StrategyCard</name>
    <message>
        <source>이 전략에 대한 예측 이력이 아직 없습니다.</source>
        <translation>No predictions from this strategy yet.</translation>
    </message>
    <message>
        <source>최신 예측 →</source>
        <translation>Newest →</translation>
    </message>
    <message>
        <source>이번 슈 기록 없음</source>
        <translation>Nothing scored this shoe</translation>
    </message>
    <message>
        <source>이번 슈 </source>
        <translation>This shoe </translation>
    </message>
    <message>
        <source>회</source>
        <translation> scored</translation>
    </message>
</context>
<context>
    <name>TableStrip</name>
    <message>
        <source>게임</source>
        <translation> hands</translation>
    </message>
    <message>
        <source>닫힘</source>
        <translation>Closed</translation>
    </message>
    <message>
        <source>멈춤</source>
        <translation>Stopped</translation>
    </message>
</context>
<context>
    <name>TablesModeCard</name>
    <message>
        <source>여러 테이블 읽기</source>
        <translation>Read several tables</translation>
    </message>
    <message>
        <source>바꾸지 못했습니다: </source>
        <translation>Could not be changed: </translation>
    </message>
</context>
<context>
    <name>TrustLine</name>
    <message>
        <source>아직 누적 기록이 없어 어떤 전략도 믿을 근거가 없습니다</source>
        <translation>No lifetime record yet, so there is no ground to trust any strategy</translation>
    </message>
    <message>
        <source>아직 어떤 전략도 항상 뱅커보다 낫다는 근거가 없습니다</source>
        <translation>No strategy has yet shown that it beats always-Banker</translation>
    </message>
    <message>
        <source>만 지금까지 항상 뱅커보다 잘 맞혔습니다 (</source>
        <translation> alone has so far done better than always-Banker (</translation>
    </message>
    <message>
        <source>회)</source>
        <translation> scored)</translation>
    </message>
    <message>
        <source> 외 </source>
        <translation> and </translation>
    </message>
    <message>
        <source>개가 지금까지 항상 뱅커보다 잘 맞혔습니다 (</source>
        <translation> more have so far done better than always-Banker (</translation>
    </message>
    <message>
        <source>기록이 아직 적어 어떤 전략도 항상 뱅커보다 낫다고 할 수 없습니다</source>
        <translation>Too few hands yet to say that any strategy beats always-Banker</translation>
    </message>
    <message>
        <source>어떤 전략도 항상 뱅커를 이기지 못했고, 항상 뱅커가 최종 추천보다 잘 맞혔습니다</source>
        <translation>No strategy has beaten always-Banker, and always-Banker did better than the overall pick</translation>
    </message>
    <message>
        <source>어떤 전략도 항상 뱅커를 이기지 못했습니다</source>
        <translation>No strategy has beaten always-Banker</translation>
    </message>
    <message>
        <source>괄호 안의 범위(예: 49–55%)는 95% 신뢰구간입니다. 지금까지의 기록으로 볼 때 전략의 실제 적중률이 이 범위 안에 있을 가능성이 95%라는 뜻입니다.

기준은 &apos;항상 뱅커&apos;입니다. 매번 뱅커에 걸면 타이를 뺀 게임의 약 50.7%를 맞힙니다. 전략의 구간 전체가 이 기준보다 위에 있을 때만 &apos;항상 뱅커보다 잘 맞혔다&apos;고 말할 수 있고, 구간이 기준을 포함하면 차이가 운일 수 있습니다.

바카라의 게임은 거의 서로 독립이라 1%p의 차이를 가리는 데도 약 1만 게임이 필요합니다.</source>
        <translation>The range in brackets (for example 49–55%) is the 95% confidence interval: from the record so far, the strategy&apos;s true hit rate lies in that range with a probability of 95%.

The baseline is &apos;always Banker&apos;. Betting Banker every time hits about 50.7% of the hands that are not ties. Only when a strategy&apos;s whole interval lies above that baseline can it be said to have &apos;done better than always-Banker&apos;; when the interval includes the baseline, the difference may be luck.

Baccarat hands are close to independent, so telling even a one-point difference apart takes about 10,000 hands.</translation>
    </message>
</context>
<context>
    <name>tivra::BeadPlate</name>
    <message>
        <source>육매</source>
        <translation>Bead plate</translation>
    </message>
    <message>
        <source>뱅</source>
        <comment>Banker&apos;s letter on the bead plate</comment>
        <translation>B</translation>
    </message>
    <message>
        <source>플</source>
        <comment>Player&apos;s letter on the bead plate</comment>
        <translation>P</translation>
    </message>
    <message>
        <source>타</source>
        <comment>Tie&apos;s letter on the bead plate</comment>
        <translation>T</translation>
    </message>
</context>
<context>
    <name>tivra::PastShoesDialog</name>
    <message>
        <source>기록</source>
        <translation>History</translation>
    </message>
    <message>
        <source>왼쪽 목록에서 슈를 고르세요.</source>
        <translation>Choose a shoe in the list on the left.</translation>
    </message>
    <message>
        <source>이 슈의 타이는 알 수 없습니다: 타이를 보관하기 전의 슈이거나, 페이지의 타이 표시를 읽지 못했습니다. 두 로드에는 플레이어와 뱅커만 나옵니다.</source>
        <translation>This shoe&apos;s ties are not known: it was archived before ties were kept, or the page&apos;s tie marks could not be read. Both roads show the Player and Banker hands alone.</translation>
    </message>
    <message>
        <source>전략</source>
        <translation>Strategy</translation>
    </message>
    <message>
        <source>예측</source>
        <translation>Prediction</translation>
    </message>
    <message>
        <source>결과</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>닫기</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>아직 기록된 슈가 없습니다.</source>
        <translation>No shoe has been archived yet.</translation>
    </message>
    <message>
        <source>플레이어</source>
        <translation>Player</translation>
    </message>
    <message>
        <source>뱅커</source>
        <translation>Banker</translation>
    </message>
    <message>
        <source>타이</source>
        <translation>Tie</translation>
    </message>
    <message>
        <source>알 수 없음</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>서비스가 기록을 주지 않았습니다 (HTTP %1): %2</source>
        <translation>The service did not give the archive (HTTP %1): %2</translation>
    </message>
    <message>
        <source>기록을 읽을 수 없습니다: %1</source>
        <translation>The archive cannot be read: %1</translation>
    </message>
    <message>
        <source>이 슈에는 읽은 핸드가 없습니다.</source>
        <translation>No hand of this shoe was read.</translation>
    </message>
    <message>
        <source>%1번째 핸드: %2 · 채점하지 않은 핸드입니다 (11번째 핸드부터 채점합니다).</source>
        <translation>Hand %1: %2 · not scored (scoring starts at hand 11).</translation>
    </message>
    <message>
        <source>%1번째 핸드: %2 · 여섯 전략 중 %3개 적중</source>
        <translation>Hand %1: %2 · %3 of the six strategies hit</translation>
    </message>
    <message>
        <source>%1 (플레이어 %2%)</source>
        <translation>%1 (Player %2%)</translation>
    </message>
    <message>
        <source>적중</source>
        <translation>Hit</translation>
    </message>
    <message>
        <source>빗나감</source>
        <translation>Missed</translation>
    </message>
</context>
<context>
    <name>tivra::PastShoesModel</name>
    <message>
        <source>#%1 · %2 · %3게임 (뱅커 %4 · 플레이어 %5)</source>
        <translation>#%1 · %2 · %3 hands (Banker %4 · Player %5)</translation>
    </message>
    <message>
        <source>#%1 · %2 · %3게임 (뱅커 %4 · 플레이어 %5 · 타이 %6)</source>
        <translation>#%1 · %2 · %3 hands (Banker %4 · Player %5 · Tie %6)</translation>
    </message>
    <message>
        <source> · 최종 추천 %1/%2 적중</source>
        <translation> · overall pick hit %1/%2</translation>
    </message>
    <message>
        <source>서비스가 기록을 주지 않았습니다 (HTTP %1): %2</source>
        <translation>The service did not give the archive (HTTP %1): %2</translation>
    </message>
    <message>
        <source>기록을 읽을 수 없습니다: %1</source>
        <translation>The archive cannot be read: %1</translation>
    </message>
</context>
</TS>
