document.getElementById("root").textContent = "fixture bundle";
