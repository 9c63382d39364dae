object A: TForm
  object M0: TMainMenu
    object M1: TMainMenu
      object M2: TMainMenu
        object M3: TMainMenu
          object M4: TMainMenu
          end
        end
      end
    end
  end
end
