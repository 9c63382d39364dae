// Starts the game in the page: the program's window in #screen, a line
// while it loads, and once it has ended (after "Выход", or an error
// before its window opened) a page that says so and offers to play again.
"use strict";
(function () {
  const screen = document.getElementById("screen");
  const loading = document.getElementById("loading");
  const ended = document.getElementById("ended");
  const endedText = document.getElementById("ended-text");

  function showEnded(text) {
    screen.hidden = true;
    loading.hidden = true;
    endedText.textContent = text;
    ended.hidden = false;
    document.body.dataset.state = "ended";
  }

  document.getElementById("again").addEventListener("click", () => location.reload());

  if (typeof WebAssembly !== "object")
    return;  // the page already says why (index.html)

  document.body.dataset.state = "loading";
  qtLoad({
    qt: {
      entryFunction: window.melteshok_entry,
      containerElements: [screen],
      onLoaded: () => {
        loading.hidden = true;
        document.body.dataset.state = "running";
      },
      onExit: exit => {
        // A browser has no exit code to give anyone: it goes to the console.
        if (exit.crashed) {
          console.error("melteshok: stopped: " + (exit.text || "unknown error"));
          showEnded("Игра остановилась из-за ошибки.");
        } else {
          console.log("melteshok: exit code " + exit.code);
          showEnded("Игра окончена.");
        }
        document.body.dataset.exitCode = exit.crashed ? "crashed" : String(exit.code);
      },
    },
  }).catch(error => {
    console.error("melteshok: could not start: " + error);
    loading.textContent = "Игру не удалось загрузить: " + error;
    document.body.dataset.state = "failed";
  });
})();
