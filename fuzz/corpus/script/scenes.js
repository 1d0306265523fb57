addPlayerEffect('Spin', 'data/js/spin.js');
addPlayerScene(undefined, 'spin', 'Spin', '0:00', '0:01.5');
getSceneName(); convertTimeToSeconds('1:02.5'); setResourceCount(3);
